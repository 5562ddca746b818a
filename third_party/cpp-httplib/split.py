#!/usr/bin/env python3
"""Splits httplib.h into split/httplib.h (declarations) and split/httplib.cc (implementation).

The library marks its implementation with two border lines; everything between them goes into
the .cc, without the `inline` that starts its definitions, so that one translation unit holds
the library's code instead of every file that includes the header.

The project's own servers (launcher/src/site_server.cpp, store/src/deadline_server.cpp) run
their own connection loops over a few of the library's internals in httplib::detail; those
move from the .cc into the header (a class and a template) or are declared there (functions).
Usage: python3 split.py   (rewrites split/ beside it)
"""
import pathlib
import re

BORDER = "// " + "-" * 76 + "\n"
HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "split"
# Definitions in httplib::detail that move whole into the header: (first line, its end).
MOVED = [("class SocketStream final : public Stream {\n", "};\n"),
         ("template <typename T>\nbool\nprocess_server_socket_core(", "}\n")]
# Functions in httplib::detail that the header declares.
DECLARED = ["select_read", "shutdown_socket", "drain_and_close_socket", "get_local_ip_and_port",
            "get_remote_ip_and_port", "keep_alive"]


def split_parts(text):
    header, implementation = [], []
    in_implementation = False
    for line in text.splitlines(keepends=True):
        if line == BORDER:
            in_implementation = not in_implementation
        elif in_implementation:
            implementation.append(re.sub(r"^inline ", "", line))
        else:
            header.append(line)
    if in_implementation or not implementation:
        raise SystemExit("split: the border lines of httplib.h were not found in pairs")
    return "".join(header), "".join(implementation)


def cut_block(text, first, end):
    start = text.find(first)
    if start < 0 or text.find(first, start + 1) >= 0:
        raise SystemExit(f"split: expected one definition starting {first!r}")
    stop = text.index("\n" + end, start) + 1 + len(end)
    return text[:start] + text[stop:], text[start:stop]


def declaration_of(text, name):
    found = re.findall(r"^(?:[A-Za-z_][\w:<>]* )+" + name + r"\([^{;]*\)[^{;]*\{", text, re.M)
    if len(found) != 1:
        raise SystemExit(f"split: expected one definition of {name}, found {len(found)}")
    return found[0][:-1].rstrip() + ";\n"


header, implementation = split_parts((HERE / "httplib.h").read_text(encoding="utf-8"))
internals = [declaration_of(implementation, name) for name in DECLARED]
for first, end in MOVED:
    implementation, block = cut_block(implementation, first, end)
    internals.append(block)

closing = "\n} // namespace httplib\n\n#endif // CPPHTTPLIB_HTTPLIB_H\n"
if not header.endswith(closing):
    raise SystemExit("split: the header does not end as expected")
header = (header[: -len(closing)] + "\n// The internals that the project's own connection loops use.\n"
          "namespace detail {\n\n" + "\n".join(internals) + "\n} // namespace detail\n" + closing)

OUT.mkdir(exist_ok=True)
(OUT / "httplib.h").write_text(header, encoding="utf-8")
(OUT / "httplib.cc").write_text(
    '#include "httplib.h"\n\nnamespace httplib {\n\n' + implementation + "\n} // namespace httplib\n",
    encoding="utf-8")

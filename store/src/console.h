#pragma once
// Lines on standard output that tests and users read, one whole line at a time.
#include <string>
#include <string_view>

namespace plotnix::store {

// Writes `line` and a line feed to standard output and flushes, under a lock so lines
// from different threads never interleave.
void print_line(std::string_view line);

// `text` with "?" in place of everything that could break the line, send terminal control
// sequences or reorder what is shown: C0 and C1 control characters, DEL, the bidirectional
// text controls, the line and paragraph separators, and bytes that are not UTF-8.
std::string printable(std::string_view text);

}  // namespace plotnix::store

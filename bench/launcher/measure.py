"""Measures the launcher and Python's http.server serving the same index.html.

Figures: start of the process to the first byte of the page, resident memory when idle,
executable size, requests per second from a second process (wrk) on loopback.
"""
import argparse
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 10
WRK_SECONDS = 5
START_LINE = re.compile(rb"Kastellune startuje na http://127\.0\.0\.1:(\d+)/")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def first_byte(port, deadline):
    """Seconds until the first byte of GET / arrives, retrying until the port answers."""
    request = f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode()
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as conn:
                conn.sendall(request)
                if conn.recv(1):
                    return True
        except OSError:
            time.sleep(0.001)
    return False


def start_launcher(launcher, empty_path):
    # PATH holds no browser, so nothing is opened; stderr carries the start line.
    process = subprocess.Popen([launcher], env={"PATH": empty_path}, stderr=subprocess.PIPE)
    match = START_LINE.search(process.stderr.readline())
    if not match:
        process.kill()
        raise RuntimeError("the launcher printed no start line")
    return process, int(match.group(1))


def start_python(site):
    port = free_port()
    process = subprocess.Popen(
        [sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "--directory", site],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return process, port


def stop(process):
    process.kill()
    process.wait()


def startup_ms(start):
    times = []
    for _ in range(RUNS):
        began = time.monotonic()
        process, port = start()
        ok = first_byte(port, began + 10)
        elapsed = time.monotonic() - began
        stop(process)
        if ok:
            times.append(elapsed * 1000)
    return statistics.median(times) if times else float("nan")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def idle_and_throughput(start):
    process, port = start()
    try:
        first_byte(port, time.monotonic() + 10)
        time.sleep(1)
        idle = rss_kib(process.pid)
        out = subprocess.run(["wrk", "-t2", "-c16", f"-d{WRK_SECONDS}s", f"http://127.0.0.1:{port}/"],
                             capture_output=True, text=True, check=True).stdout
        rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
        errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
        return idle, rate, int(errors.group(1)) if errors else 0
    finally:
        stop(process)


def size_text(path):
    return f"{os.path.getsize(path) / 1024:.0f} KiB" if os.path.exists(path) else "not built"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--windows-exe", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as empty_path:
        launcher = lambda: start_launcher(args.launcher, empty_path)
        python = lambda: start_python(args.site)
        page = os.path.getsize(os.path.join(args.site, "index.html"))
        rows = []
        for name, start in (("plotnix", launcher), ("python3 -m http.server", python)):
            start_ms = startup_ms(start)
            idle, rate, bad = idle_and_throughput(start)
            rows.append((name, start_ms, idle, rate, bad))

    print(f"Page: index.html, {page} bytes; start-up is the median of {RUNS} runs; "
          f"wrk -t2 -c16 for {WRK_SECONDS} s on loopback.")
    print(f"{'server':<24}{'start to first byte':>22}{'idle RSS':>12}{'requests/s':>14}{'non-2xx':>10}")
    for name, start_ms, idle, rate, bad in rows:
        print(f"{name:<24}{start_ms:>19.1f} ms{idle / 1024:>8.1f} MiB{rate:>14.0f}{bad:>10}")
    print(f"Executable sizes: plotnix {size_text(args.launcher)}, plotnix.exe {size_text(args.windows_exe)}, "
          f"python3 interpreter {size_text(os.path.realpath(sys.executable))} (plus its library)")


if __name__ == "__main__":
    main()

"""Measures the launcher beside other servers of the same site, in the same run.

Servers: plotnix; a reference server when one is given (any executable that serves the site
on a free 127.0.0.1 port and prints its http://127.0.0.1:PORT/ address on standard error);
Python's http.server. Figures: start of the process to the first byte of the page (median),
resident memory when idle and peak after load, and from wrk on loopback (-t2 -c10, several
rounds interleaved between the servers, medians): requests per second, p50 and p99 latency.
"""
import argparse
import os
import re
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

START_RUNS = 10
WRK_ROUNDS = 3
WRK_SECONDS = 5
WRK_ARGS = ["-t2", "-c10"]
ADDRESS = re.compile(rb"http://127\.0\.0\.1:(\d+)/")
ANNOUNCE_SECONDS = 10
LATENCY = re.compile(r"^\s+(50|99)%\s+([\d.]+)(us|ms|s)\s*$", re.M)
UNIT_US = {"us": 1, "ms": 1000, "s": 1000000}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def first_byte(port, deadline):
    """True once GET / answers before the deadline, retrying until the port answers."""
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


def announced_port(stream, deadline):
    """The port of the first line on the stream that names an address, wherever it stands:
    other lines may come first (the launcher's usual port taken, its settings refused)."""
    pending = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            break
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            match = ADDRESS.search(line)
            if match:
                return int(match.group(1))
    return None


def start_announcing(command, env=None):
    """Starts a server that prints its address on stderr; the process and its port."""
    process = subprocess.Popen(command, env=env, stderr=subprocess.PIPE)
    port = announced_port(process.stderr, time.monotonic() + ANNOUNCE_SECONDS)
    if port is None:
        process.kill()
        raise RuntimeError(f"{command[0]} printed no address")
    return process, port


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
    for _ in range(START_RUNS):
        began = time.monotonic()
        process, port = start()
        ok = first_byte(port, began + 10)
        elapsed = time.monotonic() - began
        stop(process)
        if ok:
            times.append(elapsed * 1000)
    return statistics.median(times) if times else float("nan")


def memory_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def wrk(port):
    """Requests per second, p50 and p99 in microseconds, and non-2xx answers of one run."""
    out = subprocess.run(["wrk", *WRK_ARGS, f"-d{WRK_SECONDS}s", "--latency", f"http://127.0.0.1:{port}/"],
                         capture_output=True, text=True, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    latency = {p: float(v) * UNIT_US[u] for p, v, u in LATENCY.findall(out)}
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, latency["50"], latency["99"], int(errors.group(1)) if errors else 0


def measure(servers):
    """Runs every server at once and interleaves the wrk rounds between them."""
    running = []
    try:
        for name, start in servers:
            process, port = start()
            first_byte(port, time.monotonic() + 10)
            running.append((name, process, port))
        time.sleep(1)
        idle = {name: memory_kib(process.pid, "VmRSS") for name, process, _ in running}
        runs = {name: [] for name, _, _ in running}
        for _ in range(WRK_ROUNDS):
            for name, _, port in running:
                runs[name].append(wrk(port))
        peak = {name: memory_kib(process.pid, "VmHWM") for name, process, _ in running}
    finally:
        for _, process, _ in running:
            stop(process)
    result = {}
    for name, samples in runs.items():
        rates, p50s, p99s, bads = zip(*samples)
        result[name] = (idle[name], peak[name], statistics.median(rates), statistics.median(p50s),
                        statistics.median(p99s), sum(bads))
    return result


def size_text(path):
    return f"{os.path.getsize(path) / 1024:.0f} KiB" if path and os.path.exists(path) else "not built"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--windows-exe", required=True)
    parser.add_argument("--settings", required=True, help="the config.json plotnix serves the page with")
    parser.add_argument("--reference", help="a reference server of the same site, printed beside plotnix")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as empty_path, tempfile.TemporaryDirectory() as config_home:
        # The client's page rather than the setup page: the settings in the user's config folder.
        os.makedirs(os.path.join(config_home, "plotnix"))
        shutil.copyfile(args.settings, os.path.join(config_home, "plotnix", "config.json"))
        # PATH holds no browser, so a launcher opens nothing (whichever of the two it is).
        launcher_env = {"PATH": empty_path, "XDG_CONFIG_HOME": config_home}
        servers = [("plotnix", lambda: start_announcing([args.launcher], env=launcher_env))]
        if args.reference:
            servers.append(("reference", lambda: start_announcing([args.reference], env={"PATH": empty_path})))
        servers.append(("python3 -m http.server", lambda: start_python(args.site)))
        start = {name: startup_ms(begin) for name, begin in servers}
        figures = measure(servers)

    load = " ".join(f"{value:.1f}" for value in os.getloadavg())
    page = os.path.getsize(os.path.join(args.site, "index.html"))
    print(f"Page: index.html, {page} bytes. Start: median of {START_RUNS} runs. Load: wrk {' '.join(WRK_ARGS)}, "
          f"{WRK_ROUNDS} rounds of {WRK_SECONDS} s interleaved between the servers, medians.")
    print(f"{'server':<24}{'start':>10}{'idle RSS':>11}{'peak RSS':>11}{'requests/s':>12}"
          f"{'p50':>10}{'p99':>10}{'non-2xx':>9}")
    for name, _ in servers:
        idle, peak, rate, p50, p99, bad = figures[name]
        print(f"{name:<24}{start[name]:>7.1f} ms{idle / 1024:>7.1f} MiB{peak / 1024:>7.1f} MiB{rate:>12.0f}"
              f"{p50:>7.0f} µs{p99 / 1000:>7.2f} ms{bad:>9}")
    print(f"Load average at the end (1, 5, 15 min): {load}; other work on the machine stretches every figure.")
    print(f"Executable sizes: plotnix {size_text(args.launcher)}, plotnix.exe {size_text(args.windows_exe)}, "
          + (f"reference {size_text(args.reference)}, " if args.reference else "")
          + f"python3 interpreter {size_text(os.path.realpath(sys.executable))} (plus its library)")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The update installer's download (`download_update` through the command harness) against
`curl -o` of the same loopback URL, in the same run: wall time of each, and the harness's peak
memory over its peak for a command that does nothing.

    update_download_bench.py VELMARO_CALL [MiB, default 256] [rounds, default 3]
"""
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SERVE = sys.argv[1] == "--serve"
CALL = None if SERVE else sys.argv[1]
MIB = int(sys.argv[2]) if len(sys.argv) > 2 else 256
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 3

# Only the server holds the body: a child started from this process would otherwise count the
# parent's memory in its own peak.
BODY = os.urandom(MIB * 1024 * 1024) if SERVE else b""
SIGNATURE = bytes(64)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        body = SIGNATURE if self.path.endswith(".sig") else BODY
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        view = memoryview(body)
        for at in range(0, len(body), 4 << 20):
            self.wfile.write(view[at : at + (4 << 20)])

    def log_message(self, *args):
        pass


def run(argv, env):
    """Wall seconds and peak RSS (KiB) of one child process; its standard output."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed: {out[-500:]!r}")
    return seconds, usage.ru_maxrss, out.decode()


def serve():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # until the bench ends


def main():
    server = subprocess.Popen([sys.executable, __file__, "--serve", str(MIB)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    url = f"http://127.0.0.1:{int(server.stdout.readline())}/setup.exe"
    size = MIB * 1024 * 1024
    folder = tempfile.mkdtemp(prefix="velmaro-update-bench-")
    env = {**os.environ, "TMPDIR": folder}

    curl_times, call_times, peaks, events = [], [], [], []
    _, idle_peak, _ = run([CALL, "get_platform", "{}"], env)
    for _ in range(ROUNDS):
        target = os.path.join(folder, "curl.bin")
        seconds, _, _ = run(["curl", "-sS", "--fail", "-o", target, url], env)
        assert os.path.getsize(target) == size
        os.unlink(target)
        curl_times.append(seconds)

        seconds, peak, out = run([CALL, "download_update", f'{{"url":"{url}"}}'], env)
        saved = [n for n in os.listdir(folder) if n.startswith("quorvel_Update_")]
        assert len(saved) == 2, saved
        for name in saved:
            if not name.endswith(".sig"):
                assert os.path.getsize(os.path.join(folder, name)) == size
            os.unlink(os.path.join(folder, name))
        call_times.append(seconds)
        peaks.append(peak)
        events.append(out.count("update-download-progress"))
    os.rmdir(folder)
    server.stdin.close()
    server.wait()

    curl_s, call_s = statistics.median(curl_times), statistics.median(call_times)
    growth = (max(peaks) - idle_peak) / 1024
    print(f"{MIB} MiB from a loopback server, median of {ROUNDS} rounds")
    print(f"  curl -o:          {curl_s:.3f} s ({MIB / curl_s:.0f} MiB/s)  all: "
          + ", ".join(f"{t:.3f}" for t in curl_times))
    print(f"  download_update:  {call_s:.3f} s ({MIB / call_s:.0f} MiB/s)  all: "
          + ", ".join(f"{t:.3f}" for t in call_times))
    print(f"  time ratio:       {call_s / curl_s:.2f} (goal <= 1.2)")
    print(f"  peak memory:      {max(peaks) / 1024:.1f} MiB against {idle_peak / 1024:.1f} MiB idle: "
          f"+{growth:.1f} MiB (goal <= 32)")
    print(f"  progress events:  {events}")


serve() if SERVE else main()

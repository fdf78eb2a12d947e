#!/usr/bin/env python3
"""Fetches a 256 MB body over TLS from `openssl s_server -WWW` on 127.0.0.1
with `orvo-fetch --async --insecure` and with `curl -k` in the same run, and
prints the ratio of their wall and CPU times.

usage: tls_fetch.py ORVO_FETCH [SIZE_MB] [ROUNDS]

The body lies in tmpfs (/dev/shm), the answers go to a file there; the
server's certificate is made for the run. Each tool runs ROUNDS times,
alternating, and the best run of each counts. Target: orvo-fetch within 1.5
times curl's wall time.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from http_fetch import timed  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(port):
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            return
        except OSError:
            time.sleep(0.1)
    sys.exit("openssl s_server did not start")


def main():
    fetch = sys.argv[1]
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    for tool in ("curl", "openssl"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")
    work = tempfile.mkdtemp(dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        with open(os.path.join(work, "body"), "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(size_mb):
                f.write(block)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=localhost", "-keyout", os.path.join(work, "key.pem"), "-out",
                        os.path.join(work, "cert.pem")], check=True, capture_output=True)
        port = free_port()
        server = subprocess.Popen(["openssl", "s_server", "-quiet", "-accept", f"127.0.0.1:{port}", "-cert",
                                   "cert.pem", "-key", "key.pem", "-WWW"], cwd=work, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(port)
            url = f"https://127.0.0.1:{port}/body"
            out = os.path.join(work, "out")
            best = {"orvo-fetch": (1e9, 1e9), "curl": (1e9, 1e9)}
            for _ in range(rounds):
                for name, command in (("orvo-fetch", [fetch, "--async", "--insecure", "--timeout", "600000",
                                                      "--out", out, url]),
                                      ("curl", ["curl", "-skf", "-o", out, url])):
                    wall, cpu = timed(command)
                    if os.path.getsize(out) != size_mb << 20:
                        sys.exit(f"{name} fetched {os.path.getsize(out)} bytes")
                    os.remove(out)
                    best[name] = (min(best[name][0], wall), min(best[name][1], cpu))
        finally:
            server.terminate()
            server.wait()
        (ow, oc), (cw, cc) = best["orvo-fetch"], best["curl"]
        print(f"TLS fetch of {size_mb} MB (best of {rounds}):")
        print(f"  orvo-fetch --async  wall {ow:.3f} s  cpu {oc:.3f} s")
        print(f"  curl -k             wall {cw:.3f} s  cpu {cc:.3f} s")
        ratio = ow / cw if cw > 0 else float("inf")
        print(f"  wall ratio {ratio:.2f} (target at most 1.5), cpu ratio {oc / cc if cc > 0 else float('inf'):.2f}")
        return 0 if ratio <= 1.5 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

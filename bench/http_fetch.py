#!/usr/bin/env python3
"""Fetches a 256 MB body from a local server into a file with orvo-fetch and
with curl in the same run, and prints the ratio of their wall and CPU times.

usage: http_fetch.py ORVO_FETCH [SIZE_MB] [ROUNDS]

The file lies in tmpfs (/dev/shm) and Python's http.server serves it on
127.0.0.1; each tool runs ROUNDS times, alternating, and the best run of each
counts. Target: orvo-fetch within 1.3 times curl's wall time.
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def timed(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed: {result.stderr.decode(errors='replace')}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    fetch = sys.argv[1]
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    if not shutil.which("curl"):
        sys.exit("curl is needed as the peer")
    work = tempfile.mkdtemp(dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        with open(os.path.join(work, "body"), "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(size_mb):
                f.write(block)
        server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                   "--directory", work], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = server.stdout.readline()
            port = int(line.split(" port ")[1].split()[0])
            url = f"http://127.0.0.1:{port}/body"
            out = os.path.join(work, "out")
            best = {"orvo-fetch": (1e9, 1e9), "curl": (1e9, 1e9)}
            for _ in range(rounds):
                for name, command in (("orvo-fetch", [fetch, "--out", out, url]),
                                      ("curl", ["curl", "-sf", "-o", out, url])):
                    wall, cpu = timed(command)
                    if os.path.getsize(out) != size_mb << 20:
                        sys.exit(f"{name} fetched {os.path.getsize(out)} bytes")
                    os.remove(out)
                    best[name] = (min(best[name][0], wall), min(best[name][1], cpu))
        finally:
            server.terminate()
            server.wait()
    finally:
        shutil.rmtree(work)
    for name, (wall, cpu) in best.items():
        print(f"{name:10} wall {wall:7.3f} s  cpu {cpu:7.3f} s  ({size_mb / wall:7.1f} MB/s)")
    wall_ratio = best["orvo-fetch"][0] / best["curl"][0]
    cpu_ratio = best["orvo-fetch"][1] / max(best["curl"][1], 1e-6)
    print(f"ratio orvo-fetch/curl: wall {wall_ratio:.2f} cpu {cpu_ratio:.2f} (target wall <= 1.30)")


if __name__ == "__main__":
    main()

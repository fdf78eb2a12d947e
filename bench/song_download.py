#!/usr/bin/env python3
"""Fetches a 64 MiB song from the fake song server with orvo-dl (cookies,
download manager, .zv and move) and with curl in the same run, and prints
the ratio of their wall times.

usage: song_download.py ORVO_DL SOURCE_DIR [SIZE_MB] [ROUNDS]

The files lie in tmpfs (/dev/shm) where there is one; the server is
tests/fake/songs.py on 127.0.0.1, warmed by one fetch first so that both
tools meet a server that answers from memory. Each tool runs ROUNDS times,
alternating, and the best run of each counts. Target: orvo-dl within 1.5
times curl's wall time.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def timed(command):
    start = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return wall


def main():
    orvo_dl, source = sys.argv[1], sys.argv[2]
    size_mb = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    if not shutil.which("curl"):
        sys.exit("curl is needed as the peer")
    work = tempfile.mkdtemp(dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    server = subprocess.Popen([sys.executable, os.path.join(source, "tests/fake/songs.py"),
                               os.path.join(work, "log")], stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        base = f"http://127.0.0.1:{port}"
        url = f"{base}/size={size_mb << 20}/song.mp3"
        size = size_mb << 20
        out = os.path.join(work, "curl.mp3")
        timed(["curl", "-sf", "-o", out, url])  # warms the server
        best = {"orvo-dl": 1e9, "curl": 1e9}
        for round_ in range(rounds):
            save = os.path.join(work, f"save{round_}")
            commands = {
                "orvo-dl": [orvo_dl, "--service", f"script={base}/", "--save-dir", save, "--tick-ms", "10",
                            url, "song"],
                "curl": ["curl", "-sf", "-o", out, url],
            }
            for name, command in commands.items():
                wall = timed(command)
                got = os.path.join(save, "music", "song.mp3") if name == "orvo-dl" else out
                if os.path.getsize(got) != size:
                    sys.exit(f"{name} fetched {os.path.getsize(got)} bytes")
                os.remove(got)
                best[name] = min(best[name], wall)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work)
    for name, wall in best.items():
        print(f"{name:8} wall {wall:7.3f} s  ({size_mb / wall:7.1f} MB/s)")
    print(f"ratio orvo-dl/curl: wall {best['orvo-dl'] / best['curl']:.2f} (target <= 1.50)")


if __name__ == "__main__":
    main()

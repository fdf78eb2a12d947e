#!/usr/bin/env python3
"""orvo-decode of a 10-minute CD image track (a BIN/CUE image in tmpfs, read
through libcdio's image driver) to /dev/null, the best of a few runs: times
real time, target at least 200; `cat` of the same .bin runs beside it as the
peer that only reads.

usage: cd_decode.py ORVO_DECODE [ROUNDS]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SECONDS = 600
RATE = 176400


def best(command, rounds, env=None):
    times = []
    for _ in range(rounds):
        start = time.monotonic()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       env=dict(os.environ, **(env or {})))
        times.append(time.monotonic() - start)
    return min(times)


def cd_track(decode, work, rounds):
    raw = os.path.join(work, "disc.bin")
    sectors = SECONDS * RATE // 2352
    with open(raw, "wb") as f:
        block = os.urandom(2352 * 75)
        for _ in range(sectors // 75):
            f.write(block)
    with open(os.path.join(work, "disc.cue"), "w") as f:
        f.write('FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n')
    env = {"ORVO_CD_DEVICE": os.path.join(work, "disc.cue")}
    orvo = best([decode, "cd://0/1", "/dev/null"], rounds, env)
    peer = best(["cat", raw], rounds)
    print("cd track: 10 minutes decoded in %.3f s: %.0f times real time (target 200); cat %.3f s"
          % (orvo, SECONDS / orvo, peer))


def main():
    decode = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp(dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        cd_track(decode, work, rounds)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

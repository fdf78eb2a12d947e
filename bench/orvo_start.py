#!/usr/bin/env python3
"""orvo's life cycle, timed: from the start to the first command served with
200 play lists in the registry, one hand-off round trip (a command over the
instance socket, as a second start sends it), and from SIGTERM to the exit
(the 1000 ms shut-down pause included). Medians of several runs against the
targets; a private home, Qt offscreen, ALSA's null device.

    orvo_start.py ORVO [RUNS]
"""
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

TARGETS = {"start": 0.3, "hand-off": 0.05, "exit": 1.3}
COMMAND = 2
ID_FULL_MODE = 51064


def make_home(root):
    home = os.path.join(root, "home")
    data = os.path.join(home, ".config", "orvo")
    os.makedirs(data)
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    with open(os.path.join(data, "mlib.conf"), "w", encoding="utf-8") as f:
        for n in range(200):
            f.write("list\n{\n    name \"列表 %d\"\n    type 0\n    filename list%d.m3u\n    id \"\"\n}\n" % (n, n))
    for n in range(200):
        with open(os.path.join(data, "list%d.m3u" % n), "w", encoding="utf-8") as f:
            for i in range(50):
                f.write("/music/歌手 %d/歌 %d.mp3|歌 %d|歌手 %d|专辑|||215|%d\n" % (n, i, i, n, i))
    with open(os.path.join(data, "orvo.ini"), "w") as f:
        f.write("main.startup-play=0\nml.current-list=0\n")
    runtime = os.path.join(root, "run")
    os.makedirs(runtime, mode=0o700)
    return {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_MUSIC_DIR": os.path.join(home, "Music"), "XDG_RUNTIME_DIR": runtime,
        "QT_QPA_PLATFORM": "offscreen", "PULSE_SERVER": "unix:" + os.path.join(root, "no-pulse"),
        "LANG": "C.UTF-8",
    }, os.path.join(runtime, "orvo", "instance.sock")


def command(sock_path, ident):
    """One COMMAND request; the reply's found flag, or None when nobody listens."""
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(2)
            s.connect(sock_path)
            s.sendall(struct.pack("=III", COMMAND, 4, ident))
            reply = b""
            while len(reply) < 12:
                chunk = s.recv(12 - len(reply))
                if not chunk:
                    return None
                reply += chunk
            return struct.unpack("=Iq", reply)[0]
    except OSError:
        return None


def one_run(orvo):
    root = tempfile.mkdtemp(prefix="orvo-bench-")
    try:
        env, sock_path = make_home(root)
        started = time.monotonic()
        proc = subprocess.Popen([orvo, "-Startup"], env=env, cwd=root, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        while command(sock_path, 0) != 1:
            if proc.poll() is not None or time.monotonic() - started > 30:
                raise RuntimeError("orvo did not start")
            time.sleep(0.002)
        start = time.monotonic() - started
        hand_offs = []
        for _ in range(20):
            t = time.monotonic()
            command(sock_path, ID_FULL_MODE)
            hand_offs.append(time.monotonic() - t)
        t = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        proc.wait(60)
        return start, statistics.median(hand_offs), time.monotonic() - t
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    results = [one_run(sys.argv[1]) for _ in range(runs)]
    status = 0
    for i, name in enumerate(("start", "hand-off", "exit")):
        median = statistics.median(r[i] for r in results)
        ok = median <= TARGETS[name]
        status |= 0 if ok else 1
        print("%-9s median %7.1f ms over %d runs, target %6.0f ms: %s"
              % (name, median * 1000, runs, TARGETS[name] * 1000, "met" if ok else "MISSED"))
    return status


if __name__ == "__main__":
    sys.exit(main())

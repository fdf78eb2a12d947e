#!/usr/bin/env python3
"""orvo's main window on a real X server, timed: from the start with a file to
the mapped main window (median of several runs), and the program's share of
one processor over 20 s of playing with the window up. A private Xvfb, a
private PulseAudio daemon with a null sink (the tests' fixture scripts) and a
private home.

    orvo_window.py ORVO SOURCE_DIR [RUNS]
"""
import contextlib
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TARGETS = {"mapped": 0.2, "cpu": 0.8}
PLAY_SECONDS = 20
WINDOW = re.compile(r'(0x[0-9a-f]+) ".*音乐Orvo":.*\s360x150\+')


def start_xvfb():
    for n in range(90, 160):
        if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
            continue
        proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "800x600x24", "-br", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                return proc, ":%d" % n
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        proc.terminate()
        proc.wait()
    raise RuntimeError("Xvfb could not be started")


def make_track(folder, tags=()):
    """A tone somewhat longer than the measured play; tags: lame's options (--tt TITLE ...)."""
    wav, mp3 = os.path.join(folder, "tone.wav"), os.path.join(folder, "tone.mp3")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=%d" % (PLAY_SECONDS + 10), "-ac", "2", "-c:a", "pcm_s16le", wav],
                   check=True)
    subprocess.run(["lame", "--quiet", "-b", "128"] + list(tags) + [wav, mp3], check=True)
    return mp3


def command_line(doc, seconds, runs=1):
    """(orvo, source folder, seconds, runs) from the command line, the last two
    optional; None, after printing doc, when the first two are missing."""
    if len(sys.argv) < 3:
        print(doc)
        return None
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else seconds
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else runs
    return sys.argv[1], sys.argv[2], seconds, runs


@contextlib.contextmanager
def playing_world(source, prefix):
    """A private folder, Xvfb and PulseAudio daemon for the runs: (root, display, pulse_dir)."""
    root = tempfile.mkdtemp(prefix=prefix)
    pulse_dir = os.path.join(root, "pulse")
    fixtures = os.path.join(source, "tests", "fixtures")
    xvfb = None
    try:
        xvfb, display = start_xvfb()
        subprocess.run([os.path.join(fixtures, "pulse-start.sh"), pulse_dir], check=True, stdout=subprocess.DEVNULL)
        yield root, display, pulse_dir
    finally:
        subprocess.run([os.path.join(fixtures, "pulse-stop.sh"), pulse_dir], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)


def report_difference(with_name, without_name, with_share, without_share, target_points, detail=""):
    """Prints both shares and their difference against the target; 0 when met, else 1."""
    width = max(len(with_name), len(without_name), len("difference"))
    difference = with_share - without_share
    ok = difference <= target_points
    print("%-*s %6.2f %% of one processor (%d s of playing%s)" % (width, with_name, with_share, PLAY_SECONDS, detail))
    print("%-*s %6.2f %% of one processor (%d s of playing)" % (width, without_name, without_share, PLAY_SECONDS))
    print("%-*s %6.2f points, target %.1f: %s" % (width, "difference", difference, target_points,
                                                 "met" if ok else "MISSED"))
    return 0 if ok else 1


def write_settings(env, settings):
    """The stored settings orvo starts with in env's home."""
    folder = os.path.join(env["XDG_CONFIG_HOME"], "orvo")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "orvo.ini"), "w", encoding="utf-8") as f:
        for key, value in settings.items():
            f.write("%s=%s\n" % (key, value))


def environment(root, display, pulse_dir):
    home = os.path.join(root, "home-%d" % time.monotonic_ns())
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    return {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_MUSIC_DIR": os.path.join(home, "Music"), "XDG_RUNTIME_DIR": runtime,
        "DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8",
        "PULSE_SERVER": "unix:" + os.path.join(pulse_dir, "native"),
        "PULSE_CLIENTCONFIG": os.path.join(pulse_dir, "client.conf"),
    }


def mapped(display, window=WINDOW):
    tree = subprocess.run(["xwininfo", "-root", "-children", "-display", display], capture_output=True,
                          text=True).stdout
    return window.search(tree) is not None


def stream_playing(env, pid):
    """Whether process pid has a stream on env's sound server that is not paused."""
    answer = subprocess.run(["pactl", "-f", "json", "list", "sink-inputs"], env=env, capture_output=True,
                            text=True).stdout
    try:
        inputs = json.loads(answer or "[]")
    except ValueError:
        return False
    return any(i.get("properties", {}).get("application.process.id") == str(pid) and not i.get("corked")
               for i in inputs)


def stop(proc):
    """Ends a started program as a session's end does, killing it after 30 s."""
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(orvo, env, track, root, measure_cpu, window=WINDOW):
    """window: the pattern of the top-level window waited for (the main window's by default)."""
    out_path = os.path.join(env["HOME"], "out.txt")
    with open(out_path, "wb") as out:
        started = time.monotonic()
        proc = subprocess.Popen([orvo, track], env=env, cwd=root, stdout=out, stderr=subprocess.DEVNULL)
        try:
            while not mapped(env["DISPLAY"], window):
                if proc.poll() is not None or time.monotonic() - started > 30:
                    raise RuntimeError("orvo's window did not map")
                time.sleep(0.002)
            to_map = time.monotonic() - started
            share = None
            if measure_cpu:
                while not stream_playing(env, proc.pid):
                    if time.monotonic() - started > 30:
                        raise RuntimeError("orvo did not play")
                    time.sleep(0.05)
                cpu, wall = cpu_seconds(proc.pid), time.monotonic()
                time.sleep(PLAY_SECONDS)
                share = 100 * (cpu_seconds(proc.pid) - cpu) / (time.monotonic() - wall)
            return to_map, share
        finally:
            stop(proc)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    orvo, source = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    with playing_world(source, "orvo-window-bench-") as (root, display, pulse_dir):
        track = make_track(root)
        maps = []
        share = None
        for i in range(runs):
            to_map, cpu = run(orvo, environment(root, display, pulse_dir), track, root, i == runs - 1)
            maps.append(to_map)
            share = cpu if cpu is not None else share
        median = statistics.median(maps)
        status = 0
        for name, value, unit, shown in (("mapped", median, "ms", median * 1000), ("cpu", share, "%", share)):
            ok = value <= TARGETS[name]
            status |= 0 if ok else 1
            target = TARGETS[name] * (1000 if unit == "ms" else 1)
            print("%-7s %8.2f %s (%s), target %.1f %s: %s" % (
                name, shown, unit, "median of %d starts" % runs if name == "mapped" else
                "%d s of playing" % PLAY_SECONDS, target, unit, "met" if ok else "MISSED"))
        return status


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""What the lyrics strip costs in mini mode: orvo plays a tagged tone with a
local LRC (in the save folder's "lyrics") on a private Xvfb into a private
PulseAudio null sink, 20 s with the strip shown and 20 s without it; each
run's processor time (utime + stime from /proc) as a share of one processor,
and the difference. Target: at most 0.5 points.

    orvo_mini_lyrics.py ORVO SOURCE_DIR
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvo_window  # noqa: E402  (the Xvfb, sound server and timing helpers)

TARGET_POINTS = 0.5
TITLE, ARTIST = "Bench Tone", "Orvo Bench"
# The mini controller of the default theme.
MINI = re.compile(r'(0x[0-9a-f]+) ".*音乐Orvo":.*\s400x38\+')
SETTINGS = {"main.startup-play": "1", "ui.minimode": "1", "lyrics.auto-load": "1"}


def make_tagged_track(root):
    mp3 = orvo_window.make_track(root)
    tagged = os.path.join(root, "tagged.mp3")
    wav = os.path.join(root, "tone.wav")
    subprocess.run(["lame", "--quiet", "-b", "128", "--tt", TITLE, "--ta", ARTIST, wav, tagged], check=True)
    os.unlink(mp3)
    return tagged


def write_lyrics(save_dir):
    folder = os.path.join(save_dir, "lyrics")
    os.makedirs(folder)
    with open(os.path.join(folder, "%s - %s.lrc" % (TITLE, ARTIST)), "w", encoding="utf-8") as f:
        for second in range(0, orvo_window.PLAY_SECONDS + 10, 2):
            f.write("[00:%02d.00]第%d行 我们一起唱这首歌 line %d\n" % (second, second // 2 + 1, second // 2 + 1))


def share_of_run(orvo, root, display, pulse_dir, track, strip):
    env = orvo_window.environment(root, display, pulse_dir)
    save_dir = os.path.join(env["HOME"], "save")
    write_lyrics(save_dir)
    settings_dir = os.path.join(env["XDG_CONFIG_HOME"], "orvo")
    os.makedirs(settings_dir)
    with open(os.path.join(settings_dir, "orvo.ini"), "w", encoding="utf-8") as f:
        for key, value in dict(SETTINGS, **{"ui.show-lyrics": "1" if strip else "0",
                                            "main.save-dir": save_dir}).items():
            f.write("%s=%s\n" % (key, value))
    out_path = os.path.join(env["HOME"], "out.txt")
    with open(out_path, "wb") as out:
        started = time.monotonic()
        proc = subprocess.Popen([orvo, track], env=env, cwd=root, stdout=out, stderr=subprocess.DEVNULL)
        try:
            while True:
                tree = subprocess.run(["xwininfo", "-root", "-children", "-display", display], capture_output=True,
                                      text=True).stdout
                playing = b"time_pos" in open(out_path, "rb").read()
                if MINI.search(tree) and playing:
                    break
                if proc.poll() is not None or time.monotonic() - started > 30:
                    raise RuntimeError("orvo did not show the mini controller and play")
                time.sleep(0.05)
            cpu, wall = orvo_window.cpu_seconds(proc.pid), time.monotonic()
            time.sleep(orvo_window.PLAY_SECONDS)
            return 100 * (orvo_window.cpu_seconds(proc.pid) - cpu) / (time.monotonic() - wall)
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(30)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    orvo, source = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="orvo-mini-lyrics-bench-")
    pulse_dir = os.path.join(root, "pulse")
    fixtures = os.path.join(source, "tests", "fixtures")
    xvfb = None
    try:
        xvfb, display = orvo_window.start_xvfb()
        subprocess.run([os.path.join(fixtures, "pulse-start.sh"), pulse_dir], check=True, stdout=subprocess.DEVNULL)
        track = make_tagged_track(root)
        with_strip = share_of_run(orvo, root, display, pulse_dir, track, True)
        without = share_of_run(orvo, root, display, pulse_dir, track, False)
        difference = with_strip - without
        ok = difference <= TARGET_POINTS
        print("with the lyrics strip    %6.2f %% of one processor (%d s of playing)" %
              (with_strip, orvo_window.PLAY_SECONDS))
        print("without the lyrics strip %6.2f %% of one processor (%d s of playing)" %
              (without, orvo_window.PLAY_SECONDS))
        print("difference               %6.2f points, target %.1f: %s" %
              (difference, TARGET_POINTS, "met" if ok else "MISSED"))
        return 0 if ok else 1
    finally:
        subprocess.run([os.path.join(fixtures, "pulse-stop.sh"), pulse_dir], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

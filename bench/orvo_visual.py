#!/usr/bin/env python3
"""What the visualisation costs: orvo plays a generated file on a private Xvfb
into a private PulseAudio null sink, 20 s with the visualisation shown and
20 s without it; each run's processor time (utime + stime from /proc) as a
share of one processor, and the difference. Target: at most 1.5 points.

    orvo_visual.py ORVO SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvo_window  # noqa: E402  (the Xvfb, sound server and timing helpers)

TARGET_POINTS = 1.5
# The settings of a first start, with the visualisation switched as asked.
SETTINGS = {
    "main.startup-play": "1", "main.show-trayicon": "1", "ml.nextpolicy": "2", "ui.show-medialist": "1",
    "ui.show-lyrics": "1", "lyrics.auto-load": "1",
}


def share_of_run(orvo, root, display, pulse_dir, track, visual):
    env = orvo_window.environment(root, display, pulse_dir)
    settings_dir = os.path.join(env["XDG_CONFIG_HOME"], "orvo")
    os.makedirs(settings_dir)
    with open(os.path.join(settings_dir, "orvo.ini"), "w", encoding="utf-8") as f:
        for key, value in dict(SETTINGS, **{"p.show-visual": "1" if visual else "0"}).items():
            f.write("%s=%s\n" % (key, value))
    _, share = orvo_window.run(orvo, env, track, root, True)
    return share


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    orvo, source = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="orvo-visual-bench-")
    pulse_dir = os.path.join(root, "pulse")
    fixtures = os.path.join(source, "tests", "fixtures")
    xvfb = None
    try:
        xvfb, display = orvo_window.start_xvfb()
        subprocess.run([os.path.join(fixtures, "pulse-start.sh"), pulse_dir], check=True, stdout=subprocess.DEVNULL)
        track = orvo_window.make_track(root)
        with_visual = share_of_run(orvo, root, display, pulse_dir, track, True)
        without = share_of_run(orvo, root, display, pulse_dir, track, False)
        difference = with_visual - without
        ok = difference <= TARGET_POINTS
        print("with the visualisation    %6.2f %% of one processor (%d s of playing)" %
              (with_visual, orvo_window.PLAY_SECONDS))
        print("without the visualisation %6.2f %% of one processor (%d s of playing)" %
              (without, orvo_window.PLAY_SECONDS))
        print("difference                %6.2f points, target %.1f: %s" %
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

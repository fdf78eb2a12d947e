#!/usr/bin/env python3
"""What the visualisation costs: orvo plays a generated file on a private Xvfb
into a private PulseAudio null sink, 20 s with the visualisation shown and
20 s without it; each run's processor time (utime + stime from /proc) as a
share of one processor, and the difference. Target: at most 1.5 points.

    orvo_visual.py ORVO SOURCE_DIR
"""
import os
import sys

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
    orvo_window.write_settings(env, dict(SETTINGS, **{"p.show-visual": "1" if visual else "0"}))
    _, share = orvo_window.run(orvo, env, track, root, True)
    return share


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    orvo, source = sys.argv[1], sys.argv[2]
    with orvo_window.playing_world(source, "orvo-visual-bench-") as (root, display, pulse_dir):
        track = orvo_window.make_track(root)
        with_visual = share_of_run(orvo, root, display, pulse_dir, track, True)
        without = share_of_run(orvo, root, display, pulse_dir, track, False)
        return orvo_window.report_difference("with the visualisation", "without the visualisation", with_visual,
                                             without, TARGET_POINTS)


if __name__ == "__main__":
    sys.exit(main())

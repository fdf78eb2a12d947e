#!/usr/bin/env python3
"""What the lyrics window costs: orvo plays a generated tagged file on a
private Xvfb into a private PulseAudio null sink, with a lyrics file of a line
every 0.25 s in the save folder's "lyrics", 20 s with the lyrics window shown
and 20 s without it; each run's processor time (utime + stime from /proc) as
a share of one processor, and the difference. Target: at most 1.0 point.

    orvo_lyrics.py ORVO SOURCE_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvo_window  # noqa: E402  (the Xvfb, sound server and timing helpers)

TARGET_POINTS = 1.0
TITLE, ARTIST = "Lyrics Bench", "Orvo"
LINE_SECONDS = 0.25
# The settings of a first start; the lyrics window is switched as asked.
SETTINGS = {"main.startup-play": "1", "ml.nextpolicy": "2", "ui.show-medialist": "0", "p.show-visual": "0",
            "lyrics.auto-load": "1"}


def write_lyrics(save_dir):
    folder = os.path.join(save_dir, "lyrics")
    os.makedirs(folder, exist_ok=True)
    lines = int((orvo_window.PLAY_SECONDS + 10) / LINE_SECONDS)
    with open(os.path.join(folder, "%s - %s.lrc" % (TITLE, ARTIST)), "w", encoding="utf-8") as f:
        for n in range(lines):
            seconds = n * LINE_SECONDS
            f.write("[%02d:%05.2f]第 %d 行 line %d\n" % (seconds // 60, seconds % 60, n + 1, n + 1))


def share_of_run(orvo, root, display, pulse_dir, track, shown):
    env = orvo_window.environment(root, display, pulse_dir)
    save_dir = os.path.join(env["HOME"], "save")
    write_lyrics(save_dir)
    orvo_window.write_settings(env, dict(SETTINGS, **{"main.save-dir": save_dir,
                                                      "ui.show-lyrics": "1" if shown else "0"}))
    _, share = orvo_window.run(orvo, env, track, root, True)
    return share


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    orvo, source = sys.argv[1], sys.argv[2]
    with orvo_window.playing_world(source, "orvo-lyrics-bench-") as (root, display, pulse_dir):
        track = orvo_window.make_track(root, ["--tt", TITLE, "--ta", ARTIST])
        shown = share_of_run(orvo, root, display, pulse_dir, track, True)
        hidden = share_of_run(orvo, root, display, pulse_dir, track, False)
        return orvo_window.report_difference("lyrics window shown", "lyrics window not shown", shown, hidden,
                                             TARGET_POINTS, ", a line every %.2f s" % LINE_SECONDS)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""What the lyrics strip costs in mini mode: orvo plays a generated tagged
file on a private Xvfb into a private PulseAudio null sink, with a lyrics file
of a line every 2 s in the save folder's "lyrics", 20 s with the strip shown
and 20 s without it, the mini controller up both times; each run's processor
time (utime + stime from /proc) as a share of one processor, and the
difference. Target: at most 0.5 points.

    orvo_mini_lyrics.py ORVO SOURCE_DIR
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvo_window  # noqa: E402  (the Xvfb, sound server and timing helpers)

TARGET_POINTS = 0.5
TITLE, ARTIST = "Bench Tone", "Orvo Bench"
LINE_SECONDS = 2
# The mini controller of the default theme.
MINI = re.compile(r'(0x[0-9a-f]+) ".*音乐Orvo":.*\s400x38\+')
SETTINGS = {"main.startup-play": "1", "ui.minimode": "1", "lyrics.auto-load": "1"}


def write_lyrics(save_dir):
    folder = os.path.join(save_dir, "lyrics")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "%s - %s.lrc" % (TITLE, ARTIST)), "w", encoding="utf-8") as f:
        for n, second in enumerate(range(0, orvo_window.PLAY_SECONDS + 10, LINE_SECONDS)):
            f.write("[00:%02d.00]第%d行 我们一起唱这首歌 line %d\n" % (second, n + 1, n + 1))


def share_of_run(orvo, root, display, pulse_dir, track, shown):
    env = orvo_window.environment(root, display, pulse_dir)
    save_dir = os.path.join(env["HOME"], "save")
    write_lyrics(save_dir)
    orvo_window.write_settings(env, dict(SETTINGS, **{"main.save-dir": save_dir,
                                                      "ui.show-lyrics": "1" if shown else "0"}))
    _, share = orvo_window.run(orvo, env, track, root, True, MINI)
    return share


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    orvo, source = sys.argv[1], sys.argv[2]
    with orvo_window.playing_world(source, "orvo-mini-lyrics-bench-") as (root, display, pulse_dir):
        track = orvo_window.make_track(root, ["--tt", TITLE, "--ta", ARTIST])
        shown = share_of_run(orvo, root, display, pulse_dir, track, True)
        hidden = share_of_run(orvo, root, display, pulse_dir, track, False)
        return orvo_window.report_difference("lyrics strip shown", "lyrics strip not shown", shown, hidden,
                                             TARGET_POINTS, ", a line every %d s" % LINE_SECONDS)


if __name__ == "__main__":
    sys.exit(main())

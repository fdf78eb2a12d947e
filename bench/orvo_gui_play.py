#!/usr/bin/env python3
"""The processor while playing, against a player that draws a window too:
orvo with its visualisation, orvo without it, and Debian's Audacious with its
default interface play the same 320 kbit/s MP3 on a private Xvfb into a
private PulseAudio null sink, interleaved, RUNS times each. For every player:
its share of one processor, that of its main (UI) thread, and its context
switches a second (all threads, voluntary and not); medians of the runs, and
each one's ratio to Audacious. Audacious is installed with apt when missing.
Target: orvo with its visualisation at most Audacious.

    orvo_gui_play.py ORVO SOURCE_DIR [SECONDS [RUNS]]
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvo_play  # noqa: E402  (the track, orvo's settings and the stream wait)
import orvo_window  # noqa: E402  (the Xvfb, sound server and settings helpers)

SECONDS = 30
RUNS = 3
PEER = "audacious"


def install_peer():
    if shutil.which(PEER):
        return
    print("installing %s with apt" % PEER, flush=True)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "install", "-y", "-q", "--no-install-recommends", PEER], env=env,
                   check=True, stdout=subprocess.DEVNULL)


def thread_figures(path):
    """(processor seconds, context switches) of one /proc task folder."""
    with open(os.path.join(path, "stat")) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    switches = 0
    with open(os.path.join(path, "status")) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                switches += int(line.split()[1])
    return cpu, switches


def sample(pid):
    """(process processor seconds, main thread's, context switches of all threads, time)."""
    switches = 0
    for tid in orvo_play.task_ids(pid):
        try:
            switches += thread_figures("/proc/%d/task/%s" % (pid, tid))[1]
        except OSError:
            pass  # a thread that ended meanwhile
    main_cpu, _ = thread_figures("/proc/%d/task/%d" % (pid, pid))
    return orvo_window.cpu_seconds(pid), main_cpu, switches, time.monotonic()


def measure(pid, seconds):
    """(processor %, UI thread %, context switches/s) over seconds."""
    before = sample(pid)
    time.sleep(seconds)
    after = sample(pid)
    wall = after[3] - before[3]
    return (100 * (after[0] - before[0]) / wall, 100 * (after[1] - before[1]) / wall,
            (after[2] - before[2]) / wall)


def peer_run(root, display, pulse_dir, track, seconds):
    # A first start in a fresh home: the default interface and output.
    env = orvo_window.environment(root, display, pulse_dir)
    return orvo_play.play_and_measure([PEER, track], env, root, pulse_dir, seconds, measure)


def report(rows, peer_name, seconds, runs):
    print("playing a 320 kbit/s MP3 for %d s under Xvfb on a PulseAudio null sink; medians of %d runs" %
          (seconds, runs))
    print("%-32s %10s %12s %12s %8s" % ("player", "process %", "UI thread %", "switches/s", "ratio"))
    medians = {name: [statistics.median(r[i] for r in runs_of) for i in range(3)] for name, runs_of in rows}
    peer = medians[peer_name][0]
    for name, _ in rows:
        cpu, ui, switches = medians[name]
        print("%-32s %10.2f %12.2f %12.0f %8.2f" % (name, cpu, ui, switches, cpu / peer if peer else 0))
    return medians


def main():
    args = orvo_window.command_line(__doc__, SECONDS, RUNS)
    if not args:
        return 2
    orvo, source, seconds, runs = args
    install_peer()
    version = subprocess.run([PEER, "--version"], capture_output=True, text=True).stdout.strip()
    players = [("orvo, visualisation on", orvo_play.orvo_run(orvo, True, measure)),
               ("orvo, visualisation off", orvo_play.orvo_run(orvo, False, measure)),
               (version or PEER, peer_run)]
    with orvo_window.playing_world(source, "orvo-gui-play-bench-") as (root, display, pulse_dir):
        track = orvo_play.make_track(root, seconds + orvo_play.SETTLE_SECONDS + 20)
        results = orvo_play.run_interleaved(players, runs, root, display, pulse_dir, track, seconds)
        medians = report([(name, results[name]) for name, _ in players], players[2][0], seconds, runs)
    ours, peer = medians[players[0][0]][0], medians[players[2][0]][0]
    ok = ours <= peer
    print("target: orvo with its visualisation (%.2f %%) at most %s (%.2f %%): %s" %
          (ours, PEER, peer, "met" if ok else "MISSED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

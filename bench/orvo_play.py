#!/usr/bin/env python3
"""The processor while playing: orvo and a peer player play the same 320 kbit/s
MP3 on a private Xvfb into a private PulseAudio null sink, one after the
other, RUNS times each. For every player: its own share of one processor and
its wake-ups a second (voluntary context switches of all its threads), and
the same for the sound server over the same seconds, which counts what the
server spends on that player's stream (the null sink is suspended while
nobody plays). Medians of the runs. The peer is `mpg123 -o pulse`.
Target: orvo with its visualisation, plus the sound server, at most the peer
plus the sound server.

    orvo_play.py ORVO SOURCE_DIR [SECONDS [RUNS]]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvo_window  # noqa: E402  (the Xvfb, sound server and settings helpers)

SECONDS = 30
RUNS = 3
SETTLE_SECONDS = 2  # after the stream starts: the start's own work is not playing
# A first start's settings, with the visualisation switched as asked.
SETTINGS = {
    "main.startup-play": "1", "main.show-trayicon": "1", "ml.nextpolicy": "2", "ui.show-medialist": "1",
    "ui.show-lyrics": "1", "lyrics.auto-load": "1",
}


def make_track(folder, seconds, kbps=320, lame_options=()):
    """Music-like sound (notes that change four times a second over pink noise),
    so that the spectrum moves as it does with music; CBR at kbps."""
    wav, mp3 = os.path.join(folder, "play.wav"), os.path.join(folder, "play.mp3")
    notes = "0.25*sin(2*PI*(220+55*floor(mod(t*4\\,8)))*t)+0.1*sin(2*PI*(1320+220*floor(mod(t*2\\,5)))*t)"
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "aevalsrc=%s:s=44100:d=%d" % (notes, seconds),
                    "-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.08:r=44100:d=%d" % seconds,
                    "-filter_complex", "amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c0",
                    "-c:a", "pcm_s16le", wav], check=True)
    subprocess.run(["lame", "--quiet", "--cbr", "-b", str(kbps)] + list(lame_options) + [wav, mp3], check=True)
    os.remove(wav)
    return mp3


def task_ids(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []


def wake_ups(pid):
    """Voluntary context switches of all the process's threads."""
    total = 0
    for tid in task_ids(pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def sample(pids):
    return [(orvo_window.cpu_seconds(p), wake_ups(p)) for p in pids], time.monotonic()


def measure(player_pid, server_pid, seconds):
    """(player %, player wake-ups/s, server %, server wake-ups/s) over seconds."""
    before, start = sample([player_pid, server_pid])
    time.sleep(seconds)
    after, end = sample([player_pid, server_pid])
    wall = end - start
    figures = []
    for (cpu0, wake0), (cpu1, wake1) in zip(before, after):
        figures += [100 * (cpu1 - cpu0) / wall, (wake1 - wake0) / wall]
    return tuple(figures)


def server_pid(pulse_dir):
    with open(os.path.join(pulse_dir, "pulse", "pid")) as f:
        return int(f.read().strip())


def play_and_measure(command, env, root, pulse_dir, seconds, measure_playing=None):
    """measure_playing(pid, seconds): the figures taken once it plays (by
    default the player's and the sound server's, as measure gives them)."""
    with open(os.path.join(env["HOME"], "out.txt"), "wb") as out:
        proc = subprocess.Popen(command, env=env, cwd=root, stdout=out, stderr=subprocess.STDOUT)
    try:
        started = time.monotonic()
        while not orvo_window.stream_playing(env, proc.pid):
            if proc.poll() is not None or time.monotonic() - started > 30:
                raise RuntimeError("%s did not play" % command[0])
            time.sleep(0.05)
        time.sleep(SETTLE_SECONDS)
        if measure_playing:
            return measure_playing(proc.pid, seconds)
        return measure(proc.pid, server_pid(pulse_dir), seconds)
    finally:
        orvo_window.stop(proc)


def orvo_run(orvo, visual, measure_playing=None):
    def run(root, display, pulse_dir, track, seconds):
        env = orvo_window.environment(root, display, pulse_dir)
        orvo_window.write_settings(env, dict(SETTINGS, **{"p.show-visual": "1" if visual else "0"}))
        return play_and_measure([orvo, track], env, root, pulse_dir, seconds, measure_playing)
    return run


def run_interleaved(players, runs, *args):
    """{name: [figures of each run]}, the players taking turns, so that a
    change in the machine's load touches every player alike."""
    results = {name: [] for name, _ in players}
    for _ in range(runs):
        for name, run in players:
            results[name].append(run(*args))
    return results


def peer_run(root, display, pulse_dir, track, seconds):
    env = orvo_window.environment(root, display, pulse_dir)
    return play_and_measure(["mpg123", "-q", "-o", "pulse", track], env, root, pulse_dir, seconds)


def report(rows, seconds, runs):
    print("playing a 320 kbit/s MP3 for %d s under Xvfb on a PulseAudio null sink; medians of %d runs" %
          (seconds, runs))
    print("%-26s %9s %10s %9s %10s %8s" % ("player", "player %", "wakes/s", "server %", "wakes/s", "sum %"))
    sums = {}
    for name, runs_of in rows:
        median = [statistics.median(r[i] for r in runs_of) for i in range(4)]
        sums[name] = statistics.median(r[0] + r[2] for r in runs_of)
        print("%-26s %9.2f %10.0f %9.2f %10.0f %8.2f" % (name, median[0], median[1], median[2], median[3],
                                                        sums[name]))
    return sums


def main():
    args = orvo_window.command_line(__doc__, SECONDS, RUNS)
    if not args:
        return 2
    orvo, source, seconds, runs = args
    players = [("orvo, visualisation on", orvo_run(orvo, True)),
               ("orvo, visualisation off", orvo_run(orvo, False)),
               ("peer: mpg123 -o pulse", peer_run)]
    with orvo_window.playing_world(source, "orvo-play-bench-") as (root, display, pulse_dir):
        track = make_track(root, seconds + SETTLE_SECONDS + 20)
        results = run_interleaved(players, runs, root, display, pulse_dir, track, seconds)
        sums = report([(name, results[name]) for name, _ in players], seconds, runs)
    ours, peer = sums[players[0][0]], sums[players[2][0]]
    ok = ours <= peer
    print("target: orvo with its visualisation plus the server (%.2f %%) at most the peer plus the server "
          "(%.2f %%): %s" % (ours, peer, "met" if ok else "MISSED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

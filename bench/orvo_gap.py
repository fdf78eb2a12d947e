#!/usr/bin/env python3
"""Track changes heard whole: `orvo-uiplay` (the UI thread's playback facade,
as the program plays a list) plays three marker tracks into a private
PulseAudio null sink, through `direct_sound` and through `wave_out` on ALSA's
PulseAudio plug-in, while `parec` records the sink's monitor. Each track is a
0.3 s 1500 Hz head, 4.4 s of 440 Hz and a 0.3 s 1000 Hz tail. Per output and
format: how long each head and tail is heard, and at each change the silence
between one track's tail and the next one's head, or their overlap.
Targets: every head and tail heard whole (the last track's tail too, before
the output closes), at most 0.1 s of silence and 0.03 s of overlap.

    orvo_gap.py ORVO_UIPLAY SOURCE_DIR
"""
import array
import contextlib
import itertools
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave

MAX_SILENCE = 0.1
MAX_OVERLAP = 0.03
MARKER = 0.3  # seconds of each head and tail
WHOLE = MARKER - 0.005  # heard whole: within a few milliseconds of it
HEAD_HZ, BODY_HZ, TAIL_HZ = 1500, 440, 1000
BODY = 4.4
TRACKS = 3
RATE = 44100
AMPLITUDE = 0.5
WINDOW = RATE // 100  # frames: 10 ms, a whole number of cycles of each tone
OUTPUTS = ["direct_sound", "wave_out:pulse"]
FORMATS = ["wav", "mp3"]


def write_marker_wav(path):
    """One marker track, 16-bit stereo."""
    samples = array.array("h")
    for hz, seconds in ((HEAD_HZ, MARKER), (BODY_HZ, BODY), (TAIL_HZ, MARKER)):
        step = 2 * math.pi * hz / RATE
        for n in range(int(round(seconds * RATE))):
            s = int(AMPLITUDE * 32767 * math.sin(step * n))
            samples.append(s)
            samples.append(s)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def make_tracks(folder, extension):
    """TRACKS marker files of the given format."""
    paths = []
    for n in range(TRACKS):
        wav = os.path.join(folder, "marker%d.wav" % n)
        write_marker_wav(wav)
        if extension == "mp3":
            mp3 = os.path.join(folder, "marker%d.mp3" % n)
            subprocess.run(["lame", "--quiet", "-b", "192", wav, mp3], check=True)
            os.remove(wav)
            wav = mp3
        paths.append(wav)
    return paths


@contextlib.contextmanager
def sound_server(source, root):
    pulse_dir = os.path.join(root, "pulse")
    fixtures = os.path.join(source, "tests", "fixtures")
    subprocess.run([os.path.join(fixtures, "pulse-start.sh"), pulse_dir], check=True, stdout=subprocess.DEVNULL)
    try:
        env = dict(os.environ, PULSE_SERVER="unix:" + os.path.join(pulse_dir, "native"),
                   PULSE_CLIENTCONFIG=os.path.join(pulse_dir, "client.conf"), QT_QPA_PLATFORM="offscreen")
        yield env
    finally:
        subprocess.run([os.path.join(fixtures, "pulse-stop.sh"), pulse_dir], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def record(env, path, play):
    """Runs play() while the null sink's monitor is recorded into path; channel 0."""
    with open(path, "wb") as out:
        # At the recorder's own latency, as a user's recording would be: a
        # recorder that asked for a short one would keep the sink from
        # rendering ahead while no track plays, and hide such a gap.
        recorder = subprocess.Popen(["parec", "-d", "orvo_null.monitor", "--raw", "--format=s16le",
                                     "--rate=%d" % RATE, "--channels=2"], env=env, stdout=out)
    try:
        # The monitor delivers silence as soon as the recorder is connected.
        while os.path.getsize(path) < RATE // 10 * 4:
            if recorder.poll() is not None:
                raise RuntimeError("parec did not record")
            time.sleep(0.01)
        play()
        time.sleep(0.5)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait()
    samples = array.array("h")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[:len(data) // 4 * 4])
    return samples[0::2]


def tone_level(left, hz):
    """Per frame: the amplitude of the hz tone in the 10 ms window centred on it."""
    step = 2 * math.pi * hz / RATE
    scale = 2.0 / (WINDOW * 32768)
    cos_sums = list(itertools.accumulate((s * math.cos(step * n) for n, s in enumerate(left)), initial=0.0))
    sin_sums = list(itertools.accumulate((s * math.sin(step * n) for n, s in enumerate(left)), initial=0.0))
    half = WINDOW // 2
    last = len(left) - WINDOW
    out = []
    for n in range(len(left)):
        first = min(max(n - half, 0), last)
        c = cos_sums[first + WINDOW] - cos_sums[first]
        s = sin_sums[first + WINDOW] - sin_sums[first]
        out.append(math.hypot(c, s) * scale)
    return out


def stretches(levels):
    """(start, end) seconds where a tone is at more than half its amplitude."""
    out, start = [], None
    for n, level in enumerate(levels):
        on = level > AMPLITUDE / 2
        if on and start is None:
            start = n
        elif not on and start is not None:
            out.append((start / RATE, n / RATE))
            start = None
    if start is not None:
        out.append((start / RATE, len(levels) / RATE))
    # A stretch shorter than a window is a mixture's flicker, not a marker.
    return [s for s in out if s[1] - s[0] > 0.02]


def analyse(left):
    """Heads and tails heard, and (silence, overlap) at each change."""
    heads = stretches(tone_level(left, HEAD_HZ))
    tails = stretches(tone_level(left, TAIL_HZ))
    changes = []
    for tail, head in zip(tails, heads[1:]):
        between = head[0] - tail[1]
        changes.append((max(between, 0.0), max(-between, 0.0)))
    return heads, tails, changes


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    uiplay, source = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="orvo-gap-bench-")
    ok = True
    try:
        with sound_server(source, root) as env:
            print("%d marker tracks (%.1f s %d Hz head, %.1f s %d Hz, %.1f s %d Hz tail), the null sink's monitor "
                  "recorded" % (TRACKS, MARKER, HEAD_HZ, BODY, BODY_HZ, MARKER, TAIL_HZ))
            for extension in FORMATS:
                tracks = make_tracks(root, extension)
                for device in OUTPUTS:
                    def play():
                        subprocess.run([uiplay, "--device", device] + tracks, env=env, check=True,
                                       stdout=subprocess.DEVNULL, timeout=TRACKS * (BODY + 2 * MARKER) + 60)
                    heads, tails, changes = analyse(record(env, os.path.join(root, "monitor.raw"), play))
                    heard = [b - a for a, b in heads], [b - a for a, b in tails]
                    whole = (len(heads) == TRACKS and len(tails) == TRACKS and
                             min(heard[0] + heard[1]) >= WHOLE)
                    silence = max((c[0] for c in changes), default=0.0)
                    overlap = max((c[1] for c in changes), default=0.0)
                    met = whole and len(changes) == TRACKS - 1 and silence <= MAX_SILENCE and overlap <= MAX_OVERLAP
                    ok = ok and met
                    print("%-14s %-3s heads %s, tails %s; silence %s, overlap %s: %s" %
                          (device, extension, " ".join("%.3f" % s for s in heard[0]),
                           " ".join("%.3f" % s for s in heard[1]),
                           " ".join("%.3f" % c[0] for c in changes), " ".join("%.3f" % c[1] for c in changes),
                           "met" if met else "MISSED"))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("targets: heads and tails heard whole (%.3f s), silence at most %.2f s, overlap at most %.2f s: %s" %
          (WHOLE, MAX_SILENCE, MAX_OVERLAP, "met" if ok else "MISSED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The silence between two tracks of a list: `orvo-uiplay` (the UI thread's
playback facade, as the program plays a list) plays three 4-second tracks of
one steady tone into a private PulseAudio null sink, through `direct_sound`
and through `wave_out` on ALSA's PulseAudio plug-in, while `parec` records the
sink's monitor. Every stretch of silence between the first sound and the last
is a gap; the longest per output and format is printed.
Target: at most 0.1 s of silence at every change.

    orvo_gap.py ORVO_UIPLAY SOURCE_DIR
"""
import array
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TARGET = 0.1
TRACKS = 3
TRACK_SECONDS = 4
RATE = 44100
WINDOW = RATE // 100  # frames: 10 ms
LOUD = 0.005  # RMS (full scale 1) above which a window holds the tone: silence is zero
OUTPUTS = ["direct_sound", "wave_out:pulse"]
FORMATS = ["wav", "mp3"]


def make_tracks(folder, extension):
    """TRACKS files of a steady 440 Hz tone at half scale."""
    paths = []
    for n in range(TRACKS):
        wav = os.path.join(folder, "tone%d.wav" % n)
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=%d:duration=%d" % (RATE, TRACK_SECONDS), "-af",
                        "volume=0.5", "-ac", "2", "-c:a", "pcm_s16le", wav], check=True)
        if extension == "mp3":
            mp3 = os.path.join(folder, "tone%d.mp3" % n)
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
    """Runs play() while the null sink's monitor is recorded into path; the samples."""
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
        time.sleep(0.3)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait()
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


def loud_windows(samples):
    """Per 10 ms window of channel 0: whether it holds the tone."""
    out = []
    for first in range(0, len(samples) // 2 - WINDOW + 1, WINDOW):
        left = samples[2 * first:2 * (first + WINDOW):2]
        power = sum(s * s for s in left) / WINDOW
        out.append(power ** 0.5 / 32768 > LOUD)
    return out


def gaps(samples):
    """(seconds of sound, [seconds of each silence between sounds])."""
    loud = loud_windows(samples)
    heard = [i for i, on in enumerate(loud) if on]
    if not heard:
        return 0.0, []
    found, run = [], 0
    for on in loud[heard[0]:heard[-1] + 1]:
        if on:
            if run:
                found.append(run * WINDOW / RATE)
            run = 0
        else:
            run += 1
    return len(heard) * WINDOW / RATE, found


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    uiplay, source = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="orvo-gap-bench-")
    worst = 0.0
    try:
        with sound_server(source, root) as env:
            print("%d tracks of %d s of one tone, the null sink's monitor recorded; silences between sounds" %
                  (TRACKS, TRACK_SECONDS))
            for extension in FORMATS:
                tracks = make_tracks(root, extension)
                for device in OUTPUTS:
                    def play():
                        subprocess.run([uiplay, "--device", device] + tracks, env=env, check=True,
                                       stdout=subprocess.DEVNULL, timeout=TRACKS * TRACK_SECONDS + 60)
                    sound, silences = gaps(record(env, os.path.join(root, "monitor.raw"), play))
                    longest = max(silences, default=0.0)
                    worst = max(worst, longest)
                    print("%-16s %-4s sound %5.2f s, %d gaps: %s, longest %.2f s" %
                          (device, extension, sound, len(silences), " ".join("%.2f" % s for s in silences), longest))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    ok = worst <= TARGET
    print("target: at most %.2f s of silence at a track change; longest %.2f s: %s" %
          (TARGET, worst, "met" if ok else "MISSED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

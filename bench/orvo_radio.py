#!/usr/bin/env python3
"""The processor while playing an internet radio: orvo plays an endless
128 kbit/s MP3 that a server on 127.0.0.1 sends at its bitrate (a 256 KB burst,
then 16000 bytes a second), and then the same music from a local file, on a
private Xvfb into a private PulseAudio null sink. For each: the program's
share of one processor, and for the radio its read-ahead thread's ("stream
cache"), over SECONDS of playing.
Targets: the read-ahead thread at most 2 % of one processor, and the radio's
program at most 1.5 points above the local file's.

    orvo_radio.py ORVO SOURCE_DIR [SECONDS]
"""
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvo_play  # noqa: E402  (the music-like track)
import orvo_window  # noqa: E402  (the Xvfb, sound server and settings helpers)

SECONDS = 60
SETTLE_SECONDS = 3  # after the stream starts: the start's own work is not playing
BYTES_PER_SECOND = 128000 // 8
BURST = 256 * 1024  # more than the ring holds: the ring stays full, as it does once a server runs ahead
CACHE_THREAD = "stream cache"
TARGETS = {"cache thread": 2.0, "points over the file": 1.5}
SETTINGS = {"main.startup-play": "1", "ml.nextpolicy": "2", "ui.show-medialist": "1", "p.show-visual": "1"}


def make_track(folder, seconds):
    """Music-like sound at 128 kbit/s, without the leading tag frame, so that
    the file can be sent again and again as one stream."""
    return orvo_play.make_track(folder, seconds, 128, ["-t"])


class RadioServer:
    """Sends the track over and over to each client at its bitrate, until stopped."""

    def __init__(self, track):
        with open(track, "rb") as f:
            self.body = f.read()
        self.stopping = threading.Event()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(0.2)
        self.url = "http://127.0.0.1:%d/radio.mp3" % self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def accept(self):
        while not self.stopping.is_set():
            try:
                client, _ = self.listener.accept()
            except OSError:
                continue
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        with client:
            try:
                client.settimeout(5)
                request = b""
                while b"\r\n\r\n" not in request and len(request) < 65536:
                    part = client.recv(4096)
                    if not part:
                        return
                    request += part
                client.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")
                started, sent, at = time.monotonic(), 0, 0
                while not self.stopping.is_set():
                    allowed = BURST + int((time.monotonic() - started) * BYTES_PER_SECOND)
                    if sent >= allowed:
                        time.sleep(0.05)
                        continue
                    n = min(allowed - sent, len(self.body) - at, 8192)
                    client.sendall(self.body[at:at + n])
                    sent += n
                    at = (at + n) % len(self.body)
            except OSError:
                return  # the player went away

    def stop(self):
        self.stopping.set()
        self.thread.join()
        self.listener.close()


def thread_cpu_seconds(pid, name):
    """Processor seconds of pid's threads called name; None when it has none."""
    total, found = 0.0, False
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                if f.read().strip() != name:
                    continue
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # a thread that ended meanwhile
        total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        found = True
    return total if found else None


def play(orvo, root, display, pulse_dir, what, seconds):
    """(program %, cache thread % or None) over seconds of playing `what`."""
    env = orvo_window.environment(root, display, pulse_dir)
    orvo_window.write_settings(env, SETTINGS)
    with open(os.path.join(env["HOME"], "out.txt"), "wb") as out:
        proc = subprocess.Popen([orvo, what], env=env, cwd=root, stdout=out, stderr=subprocess.STDOUT)
    try:
        started = time.monotonic()
        while not orvo_window.stream_playing(env, proc.pid):
            if proc.poll() is not None or time.monotonic() - started > 30:
                raise RuntimeError("orvo did not play %s" % what)
            time.sleep(0.05)
        time.sleep(SETTLE_SECONDS)
        cpu0, cache0, wall0 = orvo_window.cpu_seconds(proc.pid), thread_cpu_seconds(proc.pid, CACHE_THREAD), \
            time.monotonic()
        time.sleep(seconds)
        cpu1, cache1, wall1 = orvo_window.cpu_seconds(proc.pid), thread_cpu_seconds(proc.pid, CACHE_THREAD), \
            time.monotonic()
        if not orvo_window.stream_playing(env, proc.pid):
            raise RuntimeError("orvo stopped playing %s" % what)
        wall = wall1 - wall0
        cache = None if cache0 is None or cache1 is None else 100 * (cache1 - cache0) / wall
        return 100 * (cpu1 - cpu0) / wall, cache
    finally:
        orvo_window.stop(proc)


def main():
    args = orvo_window.command_line(__doc__, SECONDS)
    if not args:
        return 2
    orvo, source, seconds, _ = args
    with orvo_window.playing_world(source, "orvo-radio-bench-") as (root, display, pulse_dir):
        track = make_track(root, seconds + SETTLE_SECONDS + 30)
        server = RadioServer(track)
        try:
            radio, cache = play(orvo, root, display, pulse_dir, server.url, seconds)
        finally:
            server.stop()
        local, _ = play(orvo, root, display, pulse_dir, track, seconds)
    if cache is None:
        print("the radio had no %s thread" % CACHE_THREAD)
        return 1
    print("playing for %d s under Xvfb on a PulseAudio null sink" % seconds)
    print("%-36s %6.2f %% of one processor" % ("orvo, radio at 128 kbit/s", radio))
    print("%-36s %6.2f %% of one processor" % ("  its %s thread" % CACHE_THREAD, cache))
    print("%-36s %6.2f %% of one processor" % ("orvo, the same music from a file", local))
    ok_cache = cache <= TARGETS["cache thread"]
    ok_program = radio - local <= TARGETS["points over the file"]
    print("target: the %s thread at most %.1f %%: %s" % (CACHE_THREAD, TARGETS["cache thread"],
                                                        "met" if ok_cache else "MISSED"))
    print("target: the radio at most %.1f points over the file (%.2f): %s" % (
        TARGETS["points over the file"], radio - local, "met" if ok_program else "MISSED"))
    return 0 if ok_cache and ok_program else 1


if __name__ == "__main__":
    sys.exit(main())

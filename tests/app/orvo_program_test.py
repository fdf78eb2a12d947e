#!/usr/bin/python3
"""orvo as a user runs it: a private home and runtime folder, Qt offscreen,
no PulseAudio server and an ALSA default device that writes what it is given
into a file (played.raw in the test's folder) and plays it nowhere.

Run by ctest with the program's path and the media folder in ORVO_PATH and
ORVO_MEDIA_DIR; one test method per ctest test (argument: Class.method).
"""
import hashlib
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ORVO = os.environ.get("ORVO_PATH", "")
ORVO_APP = os.environ.get("ORVO_APP_PATH", "")
MEDIA = os.environ.get("ORVO_MEDIA_DIR", "")

PLAYED = "played.raw"  # the sound the default ALSA device was given

DEFAULTS = {
    "main.send_to_msn": "1", "main.startup-play": "1", "main.show-trayicon": "1",
    "lyrics.auto-load": "1", "lyrics.auto-assign": "1", "ml.nextpolicy": "2",
    "p.show-visual": "1", "ui.show-medialist": "1", "ui.show-lyrics": "1",
    "ml.load-search-result": "0",
}


def read_ini(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if "=" in line and not line.startswith("["):
                key, value = line.split("=", 1)
                values[key] = value
    return values


class Player:
    """One run of the program, its output collected in files."""

    def __init__(self, env, args, cwd, program=None, workdir=None):
        # What an earlier run played does not count for this one.
        self.played_path = os.path.join(cwd, PLAYED)
        if os.path.exists(self.played_path):
            os.remove(self.played_path)
        self.out_path = os.path.join(cwd, "out-%d.txt" % time.monotonic_ns())
        self.err_path = self.out_path.replace("out-", "err-")
        self.out = open(self.out_path, "wb")
        self.err = open(self.err_path, "wb")
        self.proc = subprocess.Popen((program or [ORVO]) + args, env=env, cwd=workdir or cwd, stdout=self.out,
                                     stderr=self.err, stdin=subprocess.DEVNULL)

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def errors(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for_output(self, text, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.output():
                return True
            if self.proc.poll() is not None:
                return text in self.output()
            time.sleep(0.05)
        return False

    def played(self):
        return os.path.exists(self.played_path) and os.path.getsize(self.played_path) > 0

    def plays(self, timeout=60):
        """Sound reaches the default ALSA device."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not self.played() and self.proc.poll() is None:
            time.sleep(0.05)
        return self.played()

    def terminate(self, timeout=60):
        self.proc.send_signal(signal.SIGTERM)
        return self.wait(timeout)

    def wait(self, timeout=60):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None
        finally:
            self.out.close()
            self.err.close()

    def stop_if_running(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class OrvoTestCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="orvo-program-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n'
                    % os.path.join(self.root, PLAYED))
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_MUSIC_DIR": os.path.join(self.home, "Music"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "run"),
            "QT_QPA_PLATFORM": "offscreen",
            "PULSE_SERVER": "unix:" + os.path.join(self.root, "no-pulse"),
            "LANG": "C.UTF-8",
        }
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.players = []

    def tearDown(self):
        for p in self.players:
            p.stop_if_running()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, *args):
        player = Player(self.env, list(args), self.root)
        self.players.append(player)
        return player

    def data(self, name):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "orvo", name)

    def list_file(self, name="default.m3u"):
        with open(self.data(name), encoding="utf-8") as f:
            return [line.rstrip("\n").split("|") for line in f if line.strip()]

    def write_settings(self, values):
        os.makedirs(os.path.dirname(self.data("orvo.ini")), exist_ok=True)
        with open(self.data("orvo.ini"), "w", encoding="utf-8") as f:
            for key, value in values.items():
                f.write("%s=%s\n" % (key, value))

    def orvo_app(self, *args):
        run = subprocess.run([ORVO_APP] + list(args), env=self.env, capture_output=True, text=True, timeout=30)
        return run.returncode, run.stdout.strip()

    def wait_until_listening(self, timeout=60):
        """The running instance answers commands once its controller is up."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.orvo_app("send", "command", "0")[0] == 0:
                return True
            time.sleep(0.05)
        return False

    def media(self, name):
        return os.path.join(MEDIA, name)


class FirstRun(OrvoTestCase):
    def test_plays_the_command_line_file_and_saves_everything_at_sigterm(self):
        song = self.media("l3_id3v1.mp3")
        player = self.start(song)
        self.assertTrue(player.plays(), player.output()[-500:] + player.errors())
        self.assertEqual(player.terminate(), 0, player.errors())

        ini = read_ini(self.data("orvo.ini"))
        for key, value in DEFAULTS.items():
            self.assertEqual(ini.get(key), value, key)
        self.assertEqual(ini["main.save-dir"], os.path.join(self.home, "Music", "音乐Orvo"))
        self.assertTrue(os.path.isdir(ini["main.save-dir"]))
        self.assertEqual(ini["ml.current-list"], "0")
        self.assertEqual(ini["ml.current-item"], "0")
        self.assertFalse(any(k.startswith("run.") for k in ini))
        with open(self.data("mlib.conf"), encoding="utf-8") as f:
            registry = f.read()
        self.assertEqual(registry, "list\n{\n    name 我的最爱\n    type 0\n    filename default.m3u\n    id \"\"\n}\n"
                                   "list\n{\n    name 下载管理\n    type 4\n    filename download.m3u\n    id \"\"\n}\n")
        self.assertEqual(self.list_file(), [[song, "Tone 440", "Orvo Tests", "Fixtures", "", "", "3", "0"]])

    def test_a_second_start_plays_the_remembered_item_and_a_quoted_path_is_appended_once(self):
        first = self.media("l3_id3v1.mp3")
        second = self.media("l3_cbr64_44k_mono.mp3")
        # ALSA's null device plays faster than real time: "single" keeps the
        # current item where the start put it.
        self.write_settings({"ml.nextpolicy": "0", "main.startup-play": "1"})
        for args in ([first], ['"%s"' % second], []):
            player = self.start(*args)
            self.assertTrue(player.plays(), player.errors())
            self.assertEqual(player.terminate(), 0, player.errors())
            self.assertEqual(read_ini(self.data("orvo.ini"))["ml.current-item"], "0" if args == [first] else "1")
        # The same path again is refused as a duplicate: nothing plays.
        player = self.start('"%s"' % second)
        self.assertTrue(self.wait_until_listening())
        self.assertFalse(player.plays(timeout=2))
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertEqual([row[0] for row in self.list_file()], [first, second])

    def test_open_files_appends_the_chosen_files_and_plays_the_first_new_one(self):
        first = self.media("l3_id3v1.mp3")
        second = self.media("l3_cbr64_44k_mono.mp3")
        self.write_settings({"ml.nextpolicy": "0"})
        self.env["ORVO_FILEDIALOG_ANSWER"] = first + "\n" + second
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        self.assertEqual(self.orvo_app("send", "command", "32813"), (0, "command 32813 result 0"))
        self.assertTrue(player.plays(), player.errors())
        # The same files again are refused as duplicates: nothing new plays.
        self.assertEqual(self.orvo_app("send", "command", "32813")[0], 0)
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertIn("filedialog 打开媒体文件 -> %s|%s\n" % (first, second), player.errors())
        self.assertEqual([row[0] for row in self.list_file()], [first, second])
        self.assertEqual(read_ini(self.data("orvo.ini"))["ml.current-item"], "0")

    def test_startup_switch_appends_nothing(self):
        player = self.start("-STARTUP")
        self.assertTrue(self.wait_until_listening())
        self.assertFalse(player.plays(timeout=2))
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertEqual(self.list_file(), [])
        self.assertTrue(os.path.exists(self.data("mlib.conf")))


class HandOff(OrvoTestCase):
    def test_a_second_start_hands_its_file_over_and_exits(self):
        first = self.media("l3_id3v1.mp3")
        second = self.media("l3_cbr64_44k_mono.mp3")
        self.write_settings({"ml.nextpolicy": "0", "main.startup-play": "1"})
        player = self.start(first)
        self.assertTrue(player.plays(), player.errors())
        self.assertTrue(self.wait_until_listening())
        for args in (['"%s"' % second], [second], ["-Startup"], []):
            other = self.start(*args)
            self.assertEqual(other.wait(), 0, args)
        self.assertTrue(player.proc.poll() is None)
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertEqual([row[0] for row in self.list_file()], [first, second])
        self.assertEqual(read_ini(self.data("orvo.ini"))["ml.current-item"], "1")

    def test_a_file_handed_over_while_the_frames_are_hidden_is_not_lost(self):
        first = self.media("l3_id3v1.mp3")
        second = self.media("l3_cbr64_44k_mono.mp3")
        self.write_settings({"ml.nextpolicy": "0"})
        player = self.start(first)
        self.assertTrue(self.wait_until_listening())
        # Minimised to the tray: no full window is there to take the text.
        self.assertEqual(self.orvo_app("send", "command", "32881")[0], 0)
        self.assertEqual(self.orvo_app("send", "open", second), (0, "open %d result 0" % ((len(second) + 1) * 2)))
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertEqual([row[0] for row in self.list_file()], [first, second])
        ini = read_ini(self.data("orvo.ini"))
        self.assertEqual((ini["ml.current-item"], ini["ui.minimode"]), ("1", "0"))

    def test_two_starts_at_once_leave_one_instance_with_both_files(self):
        files = [self.media("l3_id3v1.mp3"), self.media("l3_cbr64_44k_mono.mp3")]
        self.write_settings({"ml.nextpolicy": "0"})
        players = [self.start(f) for f in files]
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and all(p.proc.poll() is None for p in players):
            time.sleep(0.05)
        ended = [p for p in players if p.proc.poll() is not None]
        running = [p for p in players if p.proc.poll() is None]
        self.assertEqual(len(ended), 1)
        self.assertEqual(ended[0].wait(), 0)
        self.assertEqual(running[0].terminate(), 0, running[0].errors())
        self.assertEqual(sorted(row[0] for row in self.list_file()), sorted(files))

    def test_commands_change_settings_and_open_the_makers_pages(self):
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        opened = os.path.join(self.root, "opened.txt")
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> %s\n" % opened)
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        self.env["PATH"] = bin_dir + ":" + self.env["PATH"]
        self.write_settings({"ui.place-main": "1 2 3 4", "ui.place-eq": "5 6 7 8", "p.show-visual": "1"})
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        # Play orders as the menu numbers them, then the last one wins.
        for command in ("50034", "50038", "50036", "51063", "50073", "50039", "32852", "103",
                        "50054", "50055", "32789", "32814", "9999"):
            self.assertEqual(self.orvo_app("send", "command", command), (0, "command %s result 0" % command))
        self.assertEqual(self.orvo_app("send", "command", "32772")[0], 0)
        self.assertEqual(player.wait(), 0, player.errors())
        ini = read_ini(self.data("orvo.ini"))
        self.assertEqual(ini["ml.nextpolicy"], "2")
        self.assertEqual(ini["ui.minimode"], "1")  # rearranged in mini mode, still mini
        self.assertEqual(ini["ui.staytop"], "1")
        self.assertEqual(ini["ml.autoswitchlist"], "1")
        self.assertEqual(ini["p.show-visual"], "0")
        # Rearranging forgot the stored places; the mini controller stores its
        # own again when it closes at exit.
        self.assertEqual([k for k in ini if k.startswith("ui.place-")], ["ui.place-minicontrol"])
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not (os.path.exists(opened) and len(open(opened).readlines()) == 3):
            time.sleep(0.05)
        with open(opened) as f:
            pages = [line.strip() for line in f]
        self.assertEqual(len(pages), 3)
        self.assertTrue(pages[0].endswith("/help.html") and pages[1].endswith("/bug.html"), pages)
        self.assertEqual(self.orvo_app("send", "command", "32806"), (1, "no instance"))

    def test_orvo_app_reads_numbers_as_the_settings_do(self):
        code, out = self.orvo_app("number", "#ff", "0x1A", "1X5", "12abc", "-5", "#", "99999999999", "")
        self.assertEqual(code, 0)
        self.assertEqual(out.split("\n"), ["#ff\t255", "0x1A\t26", "1X5\t1", "12abc\t12", "-5\t-5", "#\t0",
                                           "99999999999\tfail", "\tfail"])
        # A command must be a number: nothing is sent for any other text.
        for command in ("abc", "12abc", "", "-1", "0x10", "99999999999"):
            self.assertEqual(self.orvo_app("send", "command", command)[0], 2, command)


class EndlessZeros(http.server.BaseHTTPRequestHandler):
    """An endless body of zeros: no 0xFF for a parser to stop at."""
    sent = 0

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "audio/aac")
        self.end_headers()
        chunk = bytes(16384)
        try:
            while True:
                self.wfile.write(chunk)
                EndlessZeros.sent += len(chunk)
        except OSError:
            pass

    def log_message(self, *args):
        pass


class Shutdown(OrvoTestCase):
    def wait_for(self, ready, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not ready():
            time.sleep(0.05)
        return ready()

    def test_sigterm_while_an_endless_stream_is_probed_ends_with_the_lists_saved(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), EndlessZeros)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        url = "http://127.0.0.1:%d/endless.aac" % server.server_address[1]
        EndlessZeros.sent = 0
        player = self.start(url)
        # The stream's read-ahead is filled before the parsers look at it.
        self.assertTrue(self.wait_for(lambda: EndlessZeros.sent >= 65536), player.errors())
        self.assertTrue(self.wait_until_listening())
        start = time.monotonic()
        self.assertEqual(player.terminate(timeout=30), 0, player.errors())
        self.assertLess(time.monotonic() - start, 5.0)
        self.assertEqual([row[0] for row in self.list_file()], [url])

    def data_folder_without_room(self):
        """The data folder on a full disk (a full tmpfs) when root, else read-only."""
        folder = os.path.dirname(self.data("orvo.ini"))
        os.makedirs(folder, exist_ok=True)
        if os.getuid() != 0:
            os.chmod(folder, 0o555)
            self.addCleanup(os.chmod, folder, 0o755)
            return
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], check=True)
        # Cleanups run last first: unmounted, then the test's folder goes.
        self.addCleanup(shutil.rmtree, self.root, True)
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(bytes(4096))
            except OSError:
                pass

    def exit_without_room(self, how):
        self.data_folder_without_room()
        self.env["ORVO_MSGBOX_ANSWER"] = "ok"
        player = self.start(self.media("l3_id3v1.mp3"))
        self.assertTrue(player.plays(), player.errors())
        self.assertTrue(self.wait_until_listening())
        if how == "signal":
            status = player.terminate()
        else:
            self.assertEqual(self.orvo_app("send", "command", "32772")[0], 0)
            status = player.wait()
        errors = player.errors()
        self.assertEqual(status, 1, errors)
        for name in ("default.m3u", "mlib.conf", "orvo.ini"):
            self.assertIn("orvo: could not save %s:" % self.data(name), errors)
        return errors

    BOX = "msgbox 音乐Orvo: 退出时未能保存以下文件，本次运行的更改已丢失："

    def test_saves_that_fail_at_a_termination_signal_are_reported(self):
        # Nobody is there to answer a question.
        self.assertNotIn(self.BOX, self.exit_without_room("signal"))

    def test_saves_that_fail_at_the_exit_command_are_reported(self):
        self.assertIn(self.BOX, self.exit_without_room("exit command"))

    def test_a_large_hand_off_arrives_whole(self):
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        long_path = "/" + "a" * 60000 + ".mp3"  # 120 KB of UTF-16
        other = self.start(long_path)
        self.assertEqual(other.wait(), 0, other.errors())
        files = os.path.join(self.root, "many")
        os.makedirs(files)
        many = []
        for i in range(10000):
            many.append(os.path.join(files, "f%04d.mp3" % i))
            open(many[-1], "wb").close()
        other = self.start(*many)
        self.assertEqual(other.wait(), 0, other.errors())
        self.assertEqual(player.terminate(), 0, player.errors())
        with open(self.data("default.m3u"), encoding="utf-8") as f:
            saved = f.read()
        self.assertTrue(long_path + "|" in saved, "the long path is missing")
        self.assertIn("f9999.mp3", saved)


class Lists(OrvoTestCase):
    """Lists and their registry as a crash, damage and special files leave them."""

    def wait_for(self, ready, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not ready():
            time.sleep(0.05)
        return ready()

    def saved_paths(self):
        try:
            return [row[0] for row in self.list_file()]
        except OSError:
            return []

    def test_a_handed_off_file_is_saved_before_a_kill(self):
        first = self.media("l3_id3v1.mp3")
        second = self.media("l3_cbr64_44k_mono.mp3")
        self.write_settings({"ml.nextpolicy": "0"})
        player = self.start(first)
        self.assertTrue(self.wait_until_listening())
        other = self.start(second)
        self.assertEqual(other.wait(), 0, other.errors())
        # Written a few seconds after the change, with no exit.
        self.assertTrue(self.wait_for(lambda: self.saved_paths() == [first, second]), self.saved_paths())
        self.assertTrue(self.wait_for(lambda: os.path.exists(self.data("mlib.conf"))))
        player.proc.kill()
        player.wait()
        with open(self.data("default.m3u"), "rb") as f:
            saved = f.read()
        self.assertEqual([line.split(b"|")[0] for line in saved.split(b"\r\n") if line],
                         [first.encode(), second.encode()])
        self.assertTrue(saved.endswith(b"\r\n"))
        with open(self.data("mlib.conf"), encoding="utf-8") as f:
            self.assertEqual(f.read().count("list\n{\n"), 2)

        # The next start has them back.
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertEqual(self.saved_paths(), [first, second])

    REGISTRY = ("list\n{\n    name 老歌\n    type 0\n    filename list5.m3u\n    id \"\"\n}\n"
                "list\n{\n    name 我的最爱\n    type 0\n    filename default.m3u\n    id \"\"\n}\n"
                "list\n{\n    name 下载")

    def test_a_damaged_registry_is_told_once_and_healed(self):
        self.write_settings({"ml.nextpolicy": "0"})
        with open(self.data("mlib.conf"), "w", encoding="utf-8") as f:
            f.write(self.REGISTRY)
        self.env["ORVO_MSGBOX_ANSWER"] = "ok"
        box = "msgbox 音乐Orvo: 播放列表记录文件已损坏：\n%s\n能读出的列表已保留，损坏的原文件另存为：\n%s.broken -> ok" % (
            self.data("mlib.conf"), self.data("mlib.conf"))
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        self.assertTrue(self.wait_for(lambda: box in player.errors()), player.errors())
        # Healed soon after the start, not only at the exit.
        self.assertTrue(self.wait_for(lambda: "下载管理" in open(self.data("mlib.conf"), encoding="utf-8").read()))
        self.assertEqual(player.terminate(), 0, player.errors())
        with open(self.data("mlib.conf.broken"), encoding="utf-8") as f:
            self.assertEqual(f.read(), self.REGISTRY)
        with open(self.data("mlib.conf"), encoding="utf-8") as f:
            healed = f.read()
        self.assertEqual([line.split()[1] for line in healed.splitlines() if line.strip().startswith("name")],
                         ["老歌", "我的最爱", "下载管理"])

        # Once only: the next start reads whole and says nothing.
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertNotIn("msgbox", player.errors())

    def test_named_pipes_never_block_the_player(self):
        song = self.media("l3_id3v1.mp3")
        save_dir = os.path.join(self.root, "save")
        os.makedirs(os.path.join(save_dir, "lyrics"))
        bound = os.path.join(self.root, "bound.lrc")
        in_folder = os.path.join(save_dir, "lyrics", "Tone 440 - Orvo Tests.lrc")
        settings = {"ml.nextpolicy": "0", "main.startup-play": "1", "main.save-dir": save_dir,
                    "ui.show-lyrics": "1", "lyrics.auto-load": "1", "ml.current-item": "0"}
        # What is a named pipe, and the list line that plays a track (None: nothing plays).
        cases = [
            ("the settings file", self.data("orvo.ini"), None),
            ("a list file", self.data("default.m3u"), None),
            ("a track's own lyrics file", bound, "%s|Tone 440|Orvo Tests||%s||3|0\r\n" % (song, bound)),
            ("the lyrics folder's file", in_folder, "%s|Tone 440|Orvo Tests||||3|0\r\n" % song),
        ]
        for what, fifo, list_line in cases:
            with self.subTest(what):
                shutil.rmtree(os.path.dirname(self.data("orvo.ini")), ignore_errors=True)
                for path in (bound, in_folder):
                    if os.path.exists(path):
                        os.remove(path)
                self.write_settings(settings)
                if list_line:
                    with open(self.data("default.m3u"), "w", encoding="utf-8") as f:
                        f.write(list_line)
                if os.path.exists(fifo):
                    os.remove(fifo)
                os.mkfifo(fifo)
                player = self.start(*([] if list_line else ["-Startup"]))
                try:
                    self.assertTrue(self.wait_until_listening(), player.errors())
                    if list_line:
                        self.assertTrue(player.plays(), player.errors())
                        # Still answering once the track (and its lyrics) opened.
                        self.assertTrue(self.wait_until_listening(), player.errors())
                    self.assertEqual(player.terminate(), 0, player.errors())
                finally:
                    # A hung case must not hold the instance for the next one.
                    player.stop_if_running()


class TextNames(OrvoTestCase):
    """Names and tags that are not UTF-8, as Chinese music folders hold them."""

    def list_rows(self):
        with open(self.data("default.m3u"), "rb") as f:
            return [line.rstrip(b"\r\n").split(b"|") for line in f if line.strip()]

    def test_gbk_and_latin1_names_survive_the_command_line_the_hand_off_and_the_list(self):
        music = os.path.join(self.root, "音乐")
        os.makedirs(music)
        gbk = "晨光.mp3".encode("gbk")
        latin1 = "café.mp3".encode("latin-1")
        with open(self.media("l3_id3v1.mp3"), "rb") as f:
            song = bytearray(f.read())
        for name, title in ((gbk, "晨光".encode("gbk")), (latin1, b"Cafe")):
            song[-125:-95] = title.ljust(30, b"\0")
            with open(os.path.join(os.fsencode(music), name), "wb") as f:
                f.write(song)
        self.write_settings({"ml.nextpolicy": "0", "main.startup-play": "1"})

        # Both typed relative to the folder they lie in: the first starts the
        # player, the second is handed over to it.
        player = Player(self.env, [gbk], self.root, workdir=music)
        self.players.append(player)
        self.assertTrue(player.plays(), player.errors())
        self.assertTrue(self.wait_until_listening())
        other = Player(self.env, [latin1], self.root, workdir=music)
        self.players.append(other)
        self.assertEqual(other.wait(), 0)
        self.assertEqual(player.terminate(), 0, player.errors())

        folder = os.fsencode(music)
        rows = self.list_rows()
        self.assertEqual([row[0] for row in rows], [folder + b"/" + gbk, folder + b"/" + latin1])
        # The GBK tag reached the list as its characters.
        self.assertEqual([row[1] for row in rows], ["晨光".encode(), b"Cafe"])
        self.assertEqual(read_ini(self.data("orvo.ini"))["ml.current-item"], "1")

        # Loaded again, each entry still plays its file.
        for current in ("1", "0"):
            ini = read_ini(self.data("orvo.ini"))
            ini["ml.current-item"] = current
            self.write_settings(ini)
            player = self.start()
            self.assertTrue(player.plays(), player.errors())
            self.assertEqual(player.terminate(), 0, player.errors())
            self.assertNotIn("open stream failed", player.output() + player.errors())
            self.assertEqual([row[0] for row in self.list_rows()], [folder + b"/" + gbk, folder + b"/" + latin1])


class MiniMode(OrvoTestCase):
    def test_the_mini_controller_replaces_the_full_window_and_back(self):
        self.write_settings({"ui.place-control": "20 30 380 180"})
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        for command in ("51063", "51064", "51063"):
            self.assertEqual(self.orvo_app("send", "command", command), (0, "command %s result 0" % command))
        self.assertEqual(self.orvo_app("send", "command", "32772")[0], 0)
        self.assertEqual(player.wait(), 0, player.errors())
        ini = read_ini(self.data("orvo.ini"))
        self.assertEqual(ini["ui.minimode"], "1")
        # Each frame kept its place when the other replaced it; the mini
        # controller's own is saved at exit.
        self.assertEqual(ini["ui.place-control"], "20 30 380 180")
        self.assertEqual(ini["ui.place-minicontrol"], "200 80 600 118")

        # The next start comes back in mini mode, and hiding to the tray
        # without a tray host leaves it as it is.
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        self.assertEqual(self.orvo_app("send", "command", "32881")[0], 0)
        self.assertEqual(self.orvo_app("send", "command", "51064")[0], 0)
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertEqual(read_ini(self.data("orvo.ini"))["ui.minimode"], "0")

    def test_a_file_handed_over_while_the_mini_controller_shows_still_plays(self):
        first = self.media("l3_id3v1.mp3")
        second = self.media("l3_cbr64_44k_mono.mp3")
        self.write_settings({"ml.nextpolicy": "0", "ui.minimode": "1"})
        player = self.start(first)
        self.assertTrue(self.wait_until_listening())
        other = self.start(second)
        self.assertEqual(other.wait(), 0)
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertEqual([row[0] for row in self.list_file()], [first, second])
        ini = read_ini(self.data("orvo.ini"))
        # The hand-off ends by asking for the full window.
        self.assertEqual((ini["ml.current-item"], ini["ui.minimode"]), ("1", "0"))


class Automation(OrvoTestCase):
    """The automation class on a private session bus."""

    def setUp(self):
        super().setUp()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()

    def tearDown(self):
        super().tearDown()
        self.bus.terminate()
        self.bus.wait()

    def bus_call(self, *args):
        run = subprocess.run(["dbus-send", "--session", "--print-reply"] + list(args), env=self.env,
                             capture_output=True, text=True, timeout=60)
        return run.returncode, run.stdout

    def version(self):
        return self.bus_call("--dest=orvo.Application", "/orvo/Application", "org.freedesktop.DBus.Properties.Get",
                             "string:orvo.IApplication", "string:version")

    def name_owned(self):
        code, out = self.bus_call("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus.NameHasOwner", "string:orvo.Application")
        return code == 0 and "boolean true" in out

    def test_registration_activation_and_idle_exit(self):
        service = os.path.join(self.env["XDG_DATA_HOME"], "dbus-1", "services", "orvo.Application.service")
        self.assertEqual(self.start("-RegServer").wait(), 0)
        with open(service) as f:
            self.assertEqual(f.read(), "[D-BUS Service]\nName=orvo.Application\nExec=%s -Automation\n"
                             % os.path.realpath(ORVO))
        # The call starts a windowless orvo that answers.
        code, out = self.version()
        self.assertEqual(code, 0, out)
        self.assertIn('string "1.45"', out)
        self.assertTrue(self.name_owned())
        # It stays while called, then ends by itself once left alone.
        time.sleep(2)
        self.assertTrue(self.name_owned())
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.name_owned():
            time.sleep(0.2)
        self.assertFalse(self.name_owned())
        self.assertFalse(os.path.exists(self.data("orvo.ini")))  # no controller ran
        self.assertEqual(self.start("/UNREGSERVER").wait(), 0)
        self.assertFalse(os.path.exists(service))
        self.assertFalse(os.path.exists(service.replace("services", "interfaces").replace(
            "orvo.Application.service", "orvo.IApplication.xml")))

    def test_the_running_player_answers_and_embedding_skips_the_instance_check(self):
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        code, out = self.version()
        self.assertIn('string "1.45"', out)
        # No hand-off: an automation start finds the name taken and gives up.
        self.assertEqual(self.start("-Embedding").wait(), 1)
        self.assertEqual(player.terminate(), 0, player.errors())
        self.assertEqual(self.list_file(), [])


class Crash(OrvoTestCase):
    def crash(self, answer):
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        recorded = os.path.join(self.root, "dumpferry.txt")
        with open(os.path.join(bin_dir, "dumpferry"), "w") as f:
            f.write("#!/bin/sh\necho \"$PWD $@\" >> %s\n" % recorded)
        os.chmod(os.path.join(bin_dir, "dumpferry"), 0o755)
        self.env["PATH"] = bin_dir + ":" + self.env["PATH"]
        self.env["ORVO_MSGBOX_ANSWER"] = answer
        player = self.start("-Startup")
        self.assertTrue(self.wait_until_listening())
        player.proc.send_signal(signal.SIGSEGV)
        self.assertEqual(player.wait(), -signal.SIGSEGV)
        dumps = [name for name in os.listdir(self.root) if name.endswith(".dmp")]
        self.assertEqual(len(dumps), 1)
        with open(os.path.join(self.root, dumps[0]), "rb") as f:
            self.assertEqual(f.read().split(b"\n")[:2], [b"orvo-dump 1", b"signal 11"])
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not os.path.exists(recorded):
            time.sleep(0.05)
        with open(recorded) as f:
            self.assertEqual(f.read(), "%s %s\n" % (self.root, dumps[0]))
        return player

    def test_sigsegv_leaves_a_dump_for_the_reporter_and_yes_restarts(self):
        player = self.crash("yes")
        # The new start is the first instance again.
        self.assertTrue(self.wait_until_listening())
        self.assertEqual(self.orvo_app("send", "command", "32772")[0], 0)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.orvo_app("send", "command", "0")[1] != "no instance":
            time.sleep(0.1)
        self.assertEqual(self.orvo_app("send", "command", "0"), (1, "no instance"))
        self.assertIn("msgbox 提示: 音乐Orvo出现异常，是否重新启动程序？ -> yes", player.errors())

    def test_no_leaves_the_player_closed(self):
        player = self.crash("no")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and "-> no" not in player.errors():
            time.sleep(0.05)
        time.sleep(1)
        self.assertEqual(self.orvo_app("send", "command", "0"), (1, "no instance"))


class Update(OrvoTestCase):
    """A copy of the program in an install folder of its own, its update
    server the fake one on 127.0.0.1."""

    def setUp(self):
        super().setUp()
        self.install = os.path.join(self.root, "install")
        os.makedirs(self.install)
        built = os.path.dirname(os.path.realpath(ORVO))
        shutil.copy2(ORVO, os.path.join(self.install, "orvo"))
        for name in ("skin", "codec", "bitmaps", "icons"):
            if os.path.exists(os.path.join(built, name)):
                os.symlink(os.path.join(built, name), os.path.join(self.install, name))
        served = os.path.join(self.root, "served")
        os.makedirs(os.path.join(served, "update", "1.45"))
        self.package = b"package " * 50000
        with open(os.path.join(served, "pkg.mar"), "wb") as f:
            f.write(self.package)
        fake = os.path.join(os.environ["ORVO_SOURCE_DIR"], "tests", "fake", "update.py")
        self.server = subprocess.Popen([sys.executable, fake, served], stdout=subprocess.PIPE, text=True)
        port = int(self.server.stdout.readline())
        with open(os.path.join(served, "update", "1.45", "update.ini"), "w") as f:
            f.write("[update]\nversion=1.46\nfile=http://127.0.0.1:%d/pkg.mar\nsize=%d\nsha256=%s\n"
                    % (port, len(self.package), hashlib.sha256(self.package).hexdigest()))
        self.ini = os.path.join(self.install, "orvo.ini")
        with open(self.ini, "w") as f:
            f.write("[SERVICES]\nupdate=http://127.0.0.1:%d\n" % port)

    def tearDown(self):
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()
        super().tearDown()

    def update_state(self):
        values, section = {}, None
        with open(self.ini, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line.startswith("["):
                    section = line[1:-1]
                elif "=" in line and section == "UPDATE":
                    key, value = line.split("=", 1)
                    values[key] = value
        return values

    def start_installed(self, answer):
        self.env["ORVO_MSGBOX_ANSWER"] = answer
        player = Player(self.env, ["-Startup"], self.root, program=[os.path.join(self.install, "orvo")])
        self.players.append(player)
        return player

    def test_a_due_check_downloads_and_the_next_start_offers_it(self):
        question = "msgbox 音乐Orvo: 已经下载新版\"音乐Orvo\"，现在执行安装吗？"
        player = self.start_installed("no")
        self.assertTrue(self.wait_until_listening())
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.update_state().get("Download") != "1":
            time.sleep(0.1)
        self.assertEqual(self.update_state().get("Download"), "1")
        with open(os.path.join(self.install, "update", "update.mar"), "rb") as f:
            self.assertEqual(f.read(), self.package)
        self.assertEqual(player.terminate(), 0)
        self.assertNotIn(question, player.errors())

        # The next start asks; no goes on with the start.
        player = self.start_installed("no")
        self.assertTrue(self.wait_until_listening())
        self.assertEqual(player.terminate(), 0)
        self.assertIn(question + " -> no", player.errors())
        self.assertEqual(self.update_state().get("Download"), "1")

        # Yes hands the package to the user's updater and ends the program.
        recorded = os.path.join(self.root, "updater-argv")
        with open(os.path.join(self.install, "updater"), "w") as f:
            f.write("#!/bin/sh\necho \"$@\" > %s.tmp && mv %s.tmp %s\n" % (recorded, recorded, recorded))
        os.chmod(os.path.join(self.install, "updater"), 0o755)
        player = self.start_installed("yes")
        self.assertEqual(player.wait(60), 0)
        self.assertIn(question + " -> yes", player.errors())
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not os.path.exists(recorded):
            time.sleep(0.05)
        with open(recorded) as f:
            self.assertEqual(f.read(), "%s/update %d %s orvo\n" % (self.install, player.proc.pid, self.install))
        self.assertEqual(self.update_state().get("Download"), "")


class RunPlayer(OrvoTestCase):
    """make run: scripts/run-player with the program built."""

    def test_only_a_first_start_gets_the_demo_track(self):
        script = os.path.join(os.environ["ORVO_SOURCE_DIR"], "scripts", "run-player")
        demo = os.path.join(os.path.realpath(os.environ["ORVO_BUILD_DIR"]), "demo", "orvo-demo.mp3")
        for _ in range(2):
            player = Player(self.env, [], self.root, program=[script, os.environ["ORVO_BUILD_DIR"]])
            self.players.append(player)
            self.assertTrue(player.plays(timeout=60), player.errors())
            self.assertEqual(player.terminate(), 0, player.errors())
            self.assertEqual([row[0] for row in self.list_file()], [demo])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

#!/usr/bin/python3
"""tallyman and the usage reporter run as programs, each test inside a private
network namespace (root, or a user namespace) where the capture server
listens on 127.0.0.1:80 and the install folder's "LOG" points at 127.0.0.1.

    tallyman_test.py Class.test_name

ctest passes TALLYMAN_PATH, ORVO_USAGE_PATH and ORVO_SOURCE_DIR.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

TALLYMAN = os.environ.get("TALLYMAN_PATH", "")
ORVO = os.environ.get("ORVO_PATH", "")
USAGE = os.environ.get("ORVO_USAGE_PATH", "")
SOURCE = os.environ.get("ORVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
STATS_SERVER = os.path.join(SOURCE, "tests", "fake", "stats_server.py")
DEFAULT_HOST = "stats.orvo.invalid"
REFERER = "http://www.orvo.invalid"
# The interface the namespace gets, so the report carries a known address.
LAN_IP = "198.51.100.7"
LAN_MAC = "00:11:22:33:44:55"


def in_namespace():
    return os.environ.get("ORVO_TALLY_NETNS") == "1"


def enter_namespace(argv):
    """Runs this script again inside new network and mount namespaces."""
    flags = ["-n", "-m"] if os.geteuid() == 0 else ["-r", "-n", "-m"]
    env = dict(os.environ, ORVO_TALLY_NETNS="1")
    return subprocess.call(["unshare"] + flags + [sys.executable] + argv, env=env)


def set_up_network():
    subprocess.check_call(["ip", "link", "set", "lo", "up"])
    subprocess.check_call(["ip", "link", "add", "lan0", "type", "veth", "peer", "name", "lan1"])
    subprocess.check_call(["ip", "link", "set", "lan0", "address", LAN_MAC])
    subprocess.check_call(["ip", "addr", "add", LAN_IP + "/24", "dev", "lan0"])
    subprocess.check_call(["ip", "link", "set", "lan0", "up"])
    subprocess.check_call(["ip", "link", "set", "lan1", "up"])


def read_log(ini):
    values, section = {}, None
    with open(ini, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line[1:-1]
            elif "=" in line:
                key, value = line.split("=", 1)
                values.setdefault(section, {})[key] = value
    return values


def expected_request(type_, state, version, vendor="kelda", ip=LAN_IP, mac="001122334455"):
    body = "TYPE=%d&MAC=%s&IP=%s&VERSION=%s&VENDOR=%s&STATE=%d" % (type_, mac, ip, version, vendor, state)
    body = body.encode("utf-8")
    head = ("POST /Insert.aspx HTTP/1.1\r\n"
            "Accept: text/html\r\n"
            "Referer: %s\r\n"
            "Accept-Language: zh-cn\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Host: %s\r\n"
            "Content-Length: %d\r\n"
            "Connection: close\r\n"
            "Cache-Control: no-cache\r\n"
            "\r\n") % (REFERER, DEFAULT_HOST, len(body))
    return head.encode("ascii") + body


class Install:
    """A temporary install folder holding a copy of tallyman, a private
    per-user folder, and the capture server in one of its modes."""

    def __init__(self, log="[LOG]\nServer=127.0.0.1\n", mode="answer"):
        self.root = tempfile.mkdtemp(prefix="orvo-tally-")
        self.folder = os.path.join(self.root, "install")
        self.config = os.path.join(self.root, "config")
        self.captured = os.path.join(self.root, "captured")
        for d in (self.folder, self.config, self.captured):
            os.makedirs(d)
        self.tallyman = os.path.join(self.folder, "tallyman")
        shutil.copy2(TALLYMAN, self.tallyman)
        self.ini = os.path.join(self.folder, "orvo.ini")
        if log is not None:
            with open(self.ini, "w", encoding="utf-8") as f:
                f.write(log)
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config)
        self.server = None
        if mode:
            self.server = subprocess.Popen([sys.executable, STATS_SERVER, "80", mode, self.captured],
                                           stdout=subprocess.PIPE)
            assert self.server.stdout.readline().strip() == b"ready"

    def close(self):
        if self.server:
            self.server.kill()
            self.server.wait()
        subprocess.call(["umount", self.folder], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.root, ignore_errors=True)

    def run(self, *args):
        started = time.monotonic()
        rc = subprocess.call([self.tallyman] + list(args), env=self.env, timeout=30)
        return rc, time.monotonic() - started

    def usage(self, type_, wait=True):
        out = subprocess.run([USAGE, self.folder, str(type_)] + (["--wait"] if wait else []), env=self.env,
                             capture_output=True, timeout=30)
        lines = out.stdout.decode("utf-8").splitlines()
        return out.returncode, dict(line.split(" ", 1) if " " in line else (line, "") for line in lines), lines

    def times(self):
        return read_log(self.ini).get("LOG", {}).get("Times")

    def requests(self):
        """The captured requests so far, waiting briefly for a late one."""
        found = sorted(os.listdir(self.captured), key=lambda n: int(n.split("-")[1]))
        return [open(os.path.join(self.captured, n), "rb").read() for n in found if not n.endswith(".tmp")]

    def wait_requests(self, count, seconds=3):
        deadline = time.monotonic() + seconds
        while len(self.requests()) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.requests()


def body_of(request):
    return request.split(b"\r\n\r\n", 1)[1].decode("utf-8")


class Case(unittest.TestCase):
    mode = "answer"
    log = "[LOG]\nServer=127.0.0.1\n"

    def setUp(self):
        self.install = Install(self.log, self.mode)

    def tearDown(self):
        self.install.close()


class Counting(Case):
    def test_a_first_run_goes_out_as_install_and_both_programs_advance_one_counter(self):
        i = self.install
        self.assertEqual(i.run("uninstall")[0], 0)
        self.assertEqual(i.times(), "1")
        self.assertEqual(i.requests(), [expected_request(0, 1, "1.40")])
        self.assertEqual(i.run("Uninstall")[0], 0)
        self.assertEqual(i.requests()[1], expected_request(1, 2, "1.40"))
        rc, out, lines = i.usage(3)
        self.assertEqual((rc, out["times"], lines[-2:]), (0, "3", ["report true", "sender ended"]))
        self.assertEqual(i.requests()[2], expected_request(3, 3, "1.45"))
        self.assertEqual(out["body"], body_of(expected_request(3, 3, "1.45")))
        for word in ("delini", "other"):
            self.assertEqual(i.run(word)[0], 0)
        self.assertEqual(i.times(), "5")
        self.assertEqual(len(i.requests()), 3)

    def test_a_player_start_in_a_fresh_folder_is_an_install(self):
        rc, out, _ = self.install.usage(3)
        self.assertEqual((rc, out["times"]), (0, "1"))
        self.assertEqual(self.install.requests(), [expected_request(0, 1, "1.45")])

    def test_twenty_parallel_runs_count_twenty(self):
        i = self.install
        with open(i.ini, "w") as f:
            f.write("[LOG]\nServer=127.0.0.1\nTimes=100\n[UPDATE]\nversion=1.46\n")
        runs = [subprocess.Popen([i.tallyman, "other"], env=i.env) for _ in range(20)]
        self.assertEqual([p.wait(timeout=30) for p in runs], [0] * 20)
        self.assertEqual(i.times(), "120")
        self.assertEqual(read_log(i.ini)["UPDATE"], {"version": "1.46"})


class Request(Case):
    log = "[LOG]\nServer=127.0.0.1\nVendor=a&b=c d 中文\nTimes=41\n"

    def test_the_request_byte_for_byte_with_an_unencoded_vendor(self):
        rc, out, _ = self.install.usage(3)
        self.assertEqual(rc, 0)
        want = expected_request(3, 42, "1.45", vendor="a&b=c d 中文")
        self.assertEqual(self.install.requests(), [want])
        self.assertEqual((out["ip"], out["mac"], out["server"]), (LAN_IP, "001122334455", "127.0.0.1"))

    def test_log_values_table(self):
        long_server = "s" * 70
        long_vendor = "v" * 125 + "中文"  # the cut falls inside a character
        cases = [
            # LOG section text, Times read back, server, vendor in the body
            ("", "1", DEFAULT_HOST, "kelda"),
            ("Times=\nServer=\nVendor=\n", "1", DEFAULT_HOST, "kelda"),
            ("Times=abc\n", "1", DEFAULT_HOST, "kelda"),
            ("Times=-3\n", "1", DEFAULT_HOST, "kelda"),
            ("Times=2147483647\n", "2147483647", DEFAULT_HOST, "kelda"),
            ("Times=9\nServer=%s\nVendor=%s\n" % (long_server, long_vendor), "10", "s" * 63, "v" * 125),
        ]
        for log, times, server, vendor in cases:
            with self.subTest(log=log):
                with open(self.install.ini, "w", encoding="utf-8") as f:
                    f.write("[SERVICES]\nother=1\n[LOG]\n" + log)
                rc, out, _ = self.install.usage(3, wait=False)
                self.assertEqual(rc, 0)
                self.assertEqual((out["times"], out["server"]), (times, server))
                self.assertIn("&VENDOR=%s&STATE=%s" % (vendor, times), out["body"])
                written = read_log(self.install.ini)
                self.assertEqual(written["LOG"]["Times"], times)
                self.assertEqual(written["SERVICES"], {"other": "1"})

    def test_a_read_only_install_folder_reports_every_run_as_the_first(self):
        i = self.install
        os.remove(i.ini)
        subprocess.check_call(["mount", "--bind", i.folder, i.folder])
        subprocess.check_call(["mount", "-o", "remount,ro,bind", i.folder])
        # Without a settings file the server is the default host, which does
        # not resolve here: only the counting and the exit code show.
        for word in ("install", "uninstall"):
            self.assertEqual(i.run(word)[0], 0)
        self.assertFalse(os.path.exists(i.ini))
        rc, out, _ = i.usage(3, wait=False)
        self.assertEqual((rc, out["times"]), (0, "1"))
        self.assertIn("TYPE=0&", out["body"])
        self.assertTrue(out["body"].endswith("&STATE=1"))


class Silent(Case):
    mode = "silent"
    log = "[LOG]\nServer=127.0.0.1\nTimes=5\n"

    def test_a_silent_server_holds_a_waiting_report_for_five_seconds(self):
        rc, took = self.install.run("install")
        self.assertEqual(rc, 0)
        # The hold is the point: at least the five seconds; the upper bound
        # only says that it gives up, with room for a loaded machine's start.
        self.assertTrue(4.5 <= took < 25, took)
        self.assertEqual(len(self.install.wait_requests(1)), 1)
        rc, out, lines = self.install.usage(3)
        self.assertEqual(lines[-1], "sender timed out")


class NoListener(Case):
    mode = None
    log = "[LOG]\nServer=127.0.0.1\nTimes=5\n"

    def test_no_listener_returns_at_once(self):
        rc, took = self.install.run("install")
        self.assertEqual(rc, 0)
        self.assertLess(took, 4)
        rc, out, lines = self.install.usage(3)
        self.assertEqual((rc, lines[-2:]), (0, ["report true", "sender ended"]))

    def test_a_missing_install_folder_fails_the_tool(self):
        out = subprocess.run([USAGE, os.path.join(self.install.root, "absent"), "3"], capture_output=True)
        self.assertEqual((out.returncode, out.stdout), (1, b""))


class Words(Case):
    log = "[LOG]\nServer=127.0.0.1\nTimes=10\n"

    def test_command_words_table(self):
        i = self.install
        data = os.path.join(i.config, "orvo")
        cases = [
            # argv, type reported (None: nothing), per-user orvo.ini deleted
            (["install"], 0, False), (["INSTALL"], 0, False), (["Uninstall"], 1, False),
            (["delini"], None, True), ([" install"], None, False), (["install "], None, False),
            (["-install"], None, False), (["/install"], None, False), ([""], None, False), ([], None, False),
            (["other"], None, False), (["install", "x"], None, False),
        ]
        times = 10
        for argv, reported, deleted in cases:
            with self.subTest(argv=argv):
                os.makedirs(data, exist_ok=True)
                for name in ("orvo.ini", "default.m3u", "mlib.conf"):
                    with open(os.path.join(data, name), "w") as f:
                        f.write("x\n")
                before = len(i.requests())
                self.assertEqual(i.run(*argv)[0], 0)
                times += 1
                self.assertEqual(i.times(), str(times))
                got = i.requests()[before:]
                if reported is None:
                    self.assertEqual(got, [])
                else:
                    self.assertEqual(got, [expected_request(reported, times, "1.40")])
                self.assertEqual(os.path.exists(os.path.join(data, "orvo.ini")), not deleted)
                self.assertTrue(os.path.exists(os.path.join(data, "default.m3u")))
                self.assertTrue(os.path.exists(os.path.join(data, "mlib.conf")))
        # A missing file, and a missing folder, are no error.
        os.remove(os.path.join(data, "orvo.ini"))
        self.assertEqual(i.run("delini")[0], 0)
        shutil.rmtree(data)
        self.assertEqual(i.run("DelIni")[0], 0)
        self.assertTrue(os.path.exists(i.ini))


class PlayerStart(Case):
    """The player counts and reports its normal starts only."""
    log = "[LOG]\nServer=127.0.0.1\nTimes=10\n"

    def test_a_normal_start_reports_and_a_second_start_or_a_switch_does_not(self):
        i = self.install
        program = os.path.dirname(ORVO)
        shutil.copy2(ORVO, i.folder)
        for part in ("skin", "icons"):
            shutil.copytree(os.path.join(program, part), os.path.join(i.folder, part))
        home = os.path.join(i.root, "home")
        os.makedirs(os.path.join(home, "run"), mode=0o700)
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\n")
        env = dict(i.env, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"), QT_QPA_PLATFORM="offscreen",
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_MUSIC_DIR=os.path.join(home, "Music"),
                   PULSE_SERVER="unix:" + os.path.join(home, "no-pulse"), LANG="C.UTF-8")
        orvo = os.path.join(i.folder, "orvo")
        first = subprocess.Popen([orvo], env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(i.wait_requests(1, seconds=60), [expected_request(3, 11, "1.45")])
            self.assertEqual(subprocess.call([orvo], env=env, cwd=home, timeout=60), 0)
            self.assertEqual(subprocess.call([orvo, "-RegServer"], env=env, cwd=home, timeout=60), 0)
            self.assertEqual(subprocess.call([orvo, "-UnregServer"], env=env, cwd=home, timeout=60), 0)
            time.sleep(1)
            self.assertEqual((i.times(), len(i.requests())), ("11", 1))
        finally:
            first.terminate()
            first.wait(timeout=60)
        self.assertEqual(first.returncode, 0)


class Outside(unittest.TestCase):
    """Outside any namespace: the address found is the first up interface
    that is not the loopback (nothing leaves: the server is 127.0.0.1:80)."""

    def test_ip_and_mac_are_the_first_up_non_loopback_interface(self):
        root = tempfile.mkdtemp(prefix="orvo-tally-")
        try:
            with open(os.path.join(root, "orvo.ini"), "w") as f:
                f.write("[LOG]\nServer=127.0.0.1\n")
            out = subprocess.run([USAGE, root, "3"], capture_output=True, timeout=30)
            lines = dict(line.split(" ", 1) for line in out.stdout.decode().splitlines())
        finally:
            shutil.rmtree(root)
        want_ip, want_mac = "", "FFFFFF"
        for line in subprocess.check_output(["ip", "-4", "-o", "addr", "show", "up"]).decode().splitlines():
            name, address = line.split()[1], line.split()[3].split("/")[0]
            if name == "lo" or address.startswith("127."):
                continue
            want_ip = address
            with open("/sys/class/net/%s/address" % name.split("@")[0]) as f:
                mac = f.read().strip().replace(":", "").upper()
            if len(mac) == 12:
                want_mac = mac
            break
        self.assertEqual((lines["ip"], lines["mac"]), (want_ip, want_mac))


if __name__ == "__main__":
    name = sys.argv[1]
    if not name.startswith("Outside.") and not in_namespace():
        sys.exit(enter_namespace(sys.argv))
    if in_namespace():
        set_up_network()
    result = unittest.TextTestRunner(verbosity=2).run(unittest.defaultTestLoader.loadTestsFromName(name,
                                                                                                  sys.modules[__name__]))
    sys.exit(0 if result.wasSuccessful() else 1)

#!/usr/bin/python3
"""The update check, download and install offer, run through orvo-update
against tests/fake/update.py on 127.0.0.1 and a temporary install folder.

    update_test.py Class.test_name

ctest passes ORVO_UPDATE_PATH and ORVO_SOURCE_DIR.
"""
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

TOOL = os.environ.get("ORVO_UPDATE_PATH", "")
SOURCE = os.environ.get("ORVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
FAKE = os.path.join(SOURCE, "tests", "fake", "update.py")
NOW = 1700000000
DAY = 86400


def read_ini(path):
    values, section = {}, None
    if not os.path.exists(path):
        return values
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line[1:-1]
            elif "=" in line and section == "UPDATE":
                key, value = line.split("=", 1)
                values[key] = value
    return values


class Case(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="orvo-update-")
        self.folder = os.path.join(self.root, "install")
        self.served = os.path.join(self.root, "served")
        os.makedirs(self.folder)
        os.makedirs(os.path.join(self.served, "update", "1.45"))
        self.log = os.path.join(self.root, "requests.log")
        self.server = subprocess.Popen([sys.executable, FAKE, self.served, self.log], stdout=subprocess.PIPE,
                                       text=True)
        self.port = int(self.server.stdout.readline())
        self.package = bytes(range(256)) * 4096 + b"tail"  # a little over 1 MiB

    def tearDown(self):
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()
        subprocess.call(["chmod", "-R", "u+w", self.root])
        shutil.rmtree(self.root, ignore_errors=True)

    @property
    def ini(self):
        return os.path.join(self.folder, "orvo.ini")

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def serve(self, name, data):
        with open(os.path.join(self.served, name), "wb") as f:
            f.write(data)

    def describe(self, version="1.46", file=None, size=None, sha256=None, drop=()):
        fields = {
            "version": version,
            "file": self.url("/pkg.mar") if file is None else file,
            "size": str(len(self.package)) if size is None else size,
            "sha256": hashlib.sha256(self.package).hexdigest() if sha256 is None else sha256,
        }
        text = "[update]\n" + "".join("%s=%s\n" % (k, v) for k, v in fields.items() if k not in drop)
        self.serve("update/1.45/update.ini", text.encode())

    def tool(self, *args, env=None, prefix=()):
        command = list(prefix) + [TOOL, "--folder", self.folder, "--service", "update=" + self.url(""),
                                  "--now", str(NOW)] + list(args)
        run = subprocess.run(command, capture_output=True, text=True, timeout=120,
                             env=dict(os.environ, **(env or {})))
        return run.returncode, run.stdout.splitlines()

    def write_state(self, **values):
        with open(self.ini, "w", encoding="utf-8") as f:
            f.write("[UPDATE]\n" + "".join("%s=%s\n" % kv for kv in values.items()))


class ShouldCheck(Case):
    def test_once_a_day_and_never_for_a_time_in_the_future(self):
        self.assertEqual(self.tool("should-check"), (0, ["should-check yes last=0"]))
        cases = [
            (NOW - DAY - 1, "yes"),
            (NOW - DAY + 1, "no"),
            (NOW - DAY, "no"),
            (NOW + 100, "no"),
            (0, "yes"),
            (2**63 + 5, "no"),  # beyond 32 and signed 64 bits, in the future
        ]
        for last, due in cases:
            with self.subTest(last=last):
                self.write_state(Last=last)
                self.assertEqual(self.tool("should-check"), (0, ["should-check %s last=%d" % (due, last)]))


class Check(Case):
    def test_only_a_newer_version_is_downloaded(self):
        self.serve("pkg.mar", self.package)
        package = os.path.join(self.folder, "update", "update.mar")
        for version, newer in (("1.45", False), ("1.44", False), ("abc", False), ("1.46", True), ("1.5", True),
                               ("2", True)):
            with self.subTest(version=version):
                if os.path.exists(self.ini):
                    os.remove(self.ini)
                self.describe(version=version)
                rc, lines = self.tool("check")
                self.assertEqual(rc, 0)
                self.assertEqual(lines[0], "check 200 %s %s" % (version, self.url("/pkg.mar")))
                if not newer:
                    self.assertEqual(lines[1:], ["stored Last=%d Download=" % NOW])
                    continue
                self.assertEqual(lines[1:], ["download %s %d" % (package, len(self.package)),
                                             "stored Last=%d Download=1" % NOW])
                with open(package, "rb") as f:
                    self.assertEqual(f.read(), self.package)
                state = read_ini(self.ini)
                self.assertEqual(state["Size"], str(len(self.package)))
                self.assertEqual(state["Sha256"], hashlib.sha256(self.package).hexdigest())
                self.assertFalse(os.path.exists(package + ".part"))

    def test_a_description_without_a_checkable_package_offers_nothing(self):
        self.serve("pkg.mar", self.package)
        cases = [
            ("no version", dict(drop=("version",))),
            ("no file", dict(drop=("file",))),
            ("no size", dict(drop=("size",))),
            ("no digest", dict(drop=("sha256",))),
            ("short digest", dict(sha256="ab" * 31)),
            ("size not a number", dict(size="12kb")),
            ("size zero", dict(size="0")),
            ("another scheme", dict(file="ftp://127.0.0.1/pkg.mar")),
            ("a local file", dict(file="/etc/passwd")),
        ]
        for name, fields in cases:
            with self.subTest(name):
                if os.path.exists(self.ini):
                    os.remove(self.ini)
                self.describe(**fields)
                self.assertEqual(self.tool("check"), (0, ["check 200 - -", "stored Last=%d Download=" % NOW]))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "update")))

    def test_redirects_the_server_closes_after_are_followed(self):
        self.serve("pkg.mar", self.package)
        self.serve("moved.mar.moved", b"/pkg.mar")
        self.describe(file=self.url("/moved.mar"))
        os.rename(os.path.join(self.served, "update", "1.45", "update.ini"), os.path.join(self.served, "described.ini"))
        self.serve("update/1.45/update.ini.moved", b"/described.ini")
        package = os.path.join(self.folder, "update", "update.mar")
        # Whether the close is seen before the next request goes out is a
        # matter of timing: a few rounds.
        for round in range(5):
            with self.subTest(round=round):
                if os.path.exists(self.ini):
                    os.remove(self.ini)
                shutil.rmtree(os.path.dirname(package), ignore_errors=True)
                rc, lines = self.tool("check")
                self.assertEqual(rc, 0)
                self.assertEqual(lines, ["check 200 1.46 %s" % self.url("/moved.mar"),
                                         "download %s %d" % (package, len(self.package)),
                                         "stored Last=%d Download=1" % NOW])

    def test_a_failed_check_records_its_time(self):
        # No description at all: 404.
        self.assertEqual(self.tool("check"), (0, ["check 404 - -", "stored Last=%d Download=" % NOW]))
        self.serve("update/1.45/update.ini", b"this is [not an ini\n")
        self.assertEqual(self.tool("check"), (0, ["check 200 - -", "stored Last=%d Download=" % NOW]))

    def test_a_package_that_is_not_whole_and_unchanged_records_nothing(self):
        good = self.package
        cases = [
            ("wrong digest", good, dict(sha256=hashlib.sha256(b"other").hexdigest())),
            ("longer body", good + b"more", dict(size=str(len(good)))),
            ("shorter body", good[:1000], dict(size=str(len(good)))),
            ("drop", good, dict(file=self.url("/drop/pkg.mar"))),
            ("missing", None, dict(file=self.url("/gone.mar"))),
        ]
        for name, body, fields in cases:
            with self.subTest(name):
                if os.path.exists(self.ini):
                    os.remove(self.ini)
                if os.path.exists(os.path.join(self.served, "pkg.mar")):
                    os.remove(os.path.join(self.served, "pkg.mar"))
                if body is not None:
                    self.serve("pkg.mar", body)
                self.describe(**fields)
                rc, lines = self.tool("check")
                self.assertEqual(rc, 0)
                self.assertEqual(lines[1:], ["download failed", "stored Last= Download="])
                self.assertEqual(os.listdir(os.path.join(self.folder, "update")), [])
                self.assertEqual(self.tool("should-check")[1], ["should-check yes last=0"])

    def test_a_read_only_install_folder_loses_nothing(self):
        self.serve("pkg.mar", self.package)
        self.write_state(Last=NOW - 2 * DAY)
        prefix = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-r", "-m"]
        mount = ("mount --bind {0} {0} && mount -o remount,ro,bind {0} && exec \"$@\"").format(self.folder)
        for version, expected in (("1.45", []), ("1.46", ["download failed"])):
            with self.subTest(version=version):
                self.describe(version=version)
                rc, lines = self.tool("check", prefix=prefix + ["sh", "-c", mount, "sh"])
                self.assertEqual(rc, 0, lines)
                self.assertEqual(lines[1:], expected + ["stored Last=%d Download=" % (NOW - 2 * DAY)])
        self.assertEqual(read_ini(self.ini), {"Last": str(NOW - 2 * DAY)})


class Pending(Case):
    def setUp(self):
        super().setUp()
        update = os.path.join(self.folder, "update")
        os.makedirs(update)
        self.package_path = os.path.join(update, "update.mar")
        with open(self.package_path, "wb") as f:
            f.write(self.package)
        with open(os.path.join(self.folder, "orvo"), "w") as f:
            f.write("the program\n")
        self.write_state(Last=NOW, Download=1, Size=len(self.package),
                         Sha256=hashlib.sha256(self.package).hexdigest())
        self.recorded = os.path.join(self.root, "updater-argv")

    def add_updater(self):
        updater = os.path.join(self.folder, "updater")
        with open(updater, "w") as f:
            f.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > %s.tmp && mv %s.tmp %s\n"
                    % (self.recorded, self.recorded, self.recorded))
        os.chmod(updater, 0o755)
        return updater

    def pending(self, answer):
        return self.tool("pending", env={"ORVO_MSGBOX_ANSWER": answer})

    def wait_for_record(self):
        for _ in range(200):
            if os.path.exists(self.recorded):
                with open(self.recorded) as f:
                    return f.read().splitlines()
            subprocess.call(["sleep", "0.05"])
        return None

    def test_yes_starts_the_updater_and_ends_the_program(self):
        updater = self.add_updater()
        rc, lines = self.pending("yes")
        self.assertEqual(rc, 0)
        self.assertEqual(lines[0], "question")
        start = lines[1].split(" ")
        self.assertEqual(start[0], "start")
        self.assertEqual(start[1:3], [updater, os.path.join(self.folder, "update")])
        self.assertTrue(start[3].isdigit())
        self.assertEqual(start[4:], [self.folder, "orvo"])
        self.assertEqual(lines[2:], ["exit 0"])
        # The updater's own arguments follow its path.
        self.assertEqual(self.wait_for_record(), start[2:])
        self.assertEqual(read_ini(self.ini)["Download"], "")
        self.assertEqual(self.pending("yes")[1], ["no update"])

    def test_without_an_updater_the_package_is_shown(self):
        # A start that fails, too, goes on with the package shown.
        for setup in ("missing", "not executable", "a folder", "fails to start"):
            with self.subTest(setup):
                self.write_state(Download=1, Size=len(self.package), Sha256=hashlib.sha256(self.package).hexdigest())
                updater = os.path.join(self.folder, "updater")
                if os.path.isdir(updater):
                    os.rmdir(updater)
                elif os.path.exists(updater):
                    os.remove(updater)
                if setup == "not executable":
                    self.add_updater()
                    os.chmod(updater, 0o644)
                elif setup == "a folder":
                    os.mkdir(updater)
                elif setup == "fails to start":
                    with open(updater, "w") as f:
                        f.write("#!/nonexistent/interpreter\n")
                    os.chmod(updater, 0o755)
                self.assertEqual(self.pending("yes"), (0, ["question", "show " + self.package_path]))
                self.assertEqual(read_ini(self.ini)["Download"], "")
                self.assertTrue(os.path.exists(self.package_path))
        self.assertIsNone(self.wait_for_record() if os.path.exists(self.recorded) else None)

    def test_no_asks_again_at_the_next_start(self):
        self.add_updater()
        for _ in range(2):
            self.assertEqual(self.pending("no"), (0, ["question", "declined"]))
            self.assertEqual(read_ini(self.ini)["Download"], "1")
        self.assertFalse(os.path.exists(self.recorded))

    def test_a_package_changed_since_is_removed_without_a_question(self):
        self.add_updater()
        for change in ("a byte", "shorter", "no digest"):
            with self.subTest(change):
                with open(self.package_path, "wb") as f:
                    f.write(self.package if change == "no digest" else
                            self.package[:-1] + b"!" if change == "a byte" else self.package[:100])
                state = dict(Download=1, Size=len(self.package), Sha256=hashlib.sha256(self.package).hexdigest())
                if change == "no digest":
                    del state["Sha256"]
                self.write_state(**state)
                self.assertEqual(self.pending("yes"), (0, ["no update"]))
                self.assertFalse(os.path.exists(self.package_path))
                self.assertEqual(read_ini(self.ini)["Download"], "")
        self.assertFalse(os.path.exists(self.recorded))

    def test_nothing_waiting_asks_nothing(self):
        self.write_state(Last=NOW)
        self.assertEqual(self.pending("yes"), (0, ["no update"]))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

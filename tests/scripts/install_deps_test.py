#!/usr/bin/python3
"""scripts/install-deps when another package manager holds apt's lock: it
says that it waits, waits, and installs once the lock is let go. apt-get and
dpkg-query are fakes (fake_apt_get.py; one package missing), the lock is a
real fcntl lock held by a child process.

Arguments: the script's path, then Class.method.
"""
import os
import queue
import subprocess
import sys
import tempfile
import threading
import unittest

SCRIPT = ""
HERE = os.path.dirname(os.path.abspath(__file__))
MISSING = "tinyproxy"
WAITING = "install-deps: another package manager is running; waiting"

HOLDER = """
import fcntl, sys
f = open(sys.argv[1], "a")
fcntl.lockf(f, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
"""


def write_tool(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


class InstallDeps(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        bin_dir = os.path.join(self.dir.name, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.join(HERE, "fake_apt_get.py"), os.path.join(bin_dir, "apt-get"))
        write_tool(os.path.join(bin_dir, "dpkg-query"),
                   '#!/bin/sh\nfor p; do :; done\n'
                   '[ "$p" = %s ] && printf "unknown ok not-installed" || printf "install ok installed"\n' % MISSING)
        write_tool(os.path.join(bin_dir, "sudo"), '#!/bin/sh\nexec "$@"\n')
        self.lock = os.path.join(self.dir.name, "lock-frontend")
        self.log = os.path.join(self.dir.name, "apt.log")
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"],
                        FAKE_APT_LOCK=self.lock, FAKE_APT_LOG=self.log)
        self.holder = None

    def tearDown(self):
        if self.holder:
            self.holder.stdin.close()
            self.holder.wait()
        self.dir.cleanup()

    def hold_lock(self):
        self.holder = subprocess.Popen([sys.executable, "-c", HOLDER, self.lock],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.assertEqual(self.holder.stdout.readline(), "held\n")

    def let_go(self):
        self.holder.stdin.close()
        self.holder.wait()
        self.holder = None

    def start(self, apt_waits):
        self.env["FAKE_APT_WAITS"] = apt_waits
        script = subprocess.Popen(["sh", SCRIPT], env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
        lines = queue.Queue()

        def read():
            for line in script.stdout:
                lines.put(line.rstrip("\n"))
            lines.put(None)
        threading.Thread(target=read, daemon=True).start()
        return script, lines

    def wait_for_line(self, lines, start):
        """The first line of the script's output that starts with `start`."""
        seen = []
        while True:
            line = lines.get(timeout=60)
            if line is None:
                self.fail("the script ended without %r; it said %r" % (start, seen))
            seen.append(line)
            if line.startswith(start):
                return seen

    def rest(self, script, lines):
        out = []
        while True:
            line = lines.get(timeout=60)
            if line is None:
                break
            out.append(line)
        self.assertEqual(script.wait(timeout=60), 0, out)
        return out

    def calls(self):
        with open(self.log) as f:
            return [line.split(" ", 2) for line in f.read().splitlines()]

    def check_installed_after(self, calls):
        """The last calls are an update, then the install of the missing package, both run."""
        self.assertEqual([c[0] for c in calls[-2:]], ["ran", "ran"], calls)
        self.assertIn(" update ", " " + calls[-2][2] + " ")
        self.assertIn(" install ", " " + calls[-1][2] + " ")
        self.assertTrue(calls[-1][2].endswith(" " + MISSING), calls[-1])

    def test_LockFree(self):
        script, lines = self.start("update install")
        out = self.rest(script, lines)
        self.assertFalse([line for line in out if line.startswith(WAITING)], out)
        calls = self.calls()
        self.assertEqual([(c[0], c[1]) for c in calls], [("ran", "0"), ("ran", "0")])
        self.check_installed_after(calls)

    def check_waits_for_the_holder(self, apt_waits):
        self.hold_lock()
        script, lines = self.start(apt_waits)
        self.wait_for_line(lines, WAITING)
        # Nothing ran while the lock was held.
        self.assertEqual({c[0] for c in self.calls()}, {"refused"})
        self.let_go()
        out = self.rest(script, lines)
        self.assertFalse([line for line in out if line.startswith(WAITING)], "said once: %r" % out)
        calls = self.calls()
        self.assertEqual(calls[0][:2], ["refused", "0"])
        # After the first refusal every try lets apt wait for the lock.
        self.assertEqual({c[1] for c in calls[1:-1]}, {"300"}, calls)
        self.check_installed_after(calls)

    def test_LockHeldWhileAptWaits(self):
        self.check_waits_for_the_holder("update install")

    def test_LockHeldWhereAptDoesNotWait(self):
        self.check_waits_for_the_holder("install")


if __name__ == "__main__":
    SCRIPT = sys.argv[1]
    unittest.main(argv=[sys.argv[0], sys.argv[2]])

#!/usr/bin/python3
"""apt-get for the set-up script's test: installs nothing, but takes the
lock in FAKE_APT_LOCK the way apt takes its own (an fcntl lock), and appends
one line per call to FAKE_APT_LOG: "refused" or "ran", the lock time-out
asked for, and the arguments.

With -o DPkg::Lock::Timeout=N it waits up to N seconds for the lock, but only
for the commands named in FAKE_APT_WAITS; the others give up at once, as for
a lock apt does not wait for.
"""
import fcntl
import os
import sys
import time

PREFIX = "DPkg::Lock::Timeout="


def lock_timeout(args):
    for i, arg in enumerate(args[:-1]):
        if arg == "-o" and args[i + 1].startswith(PREFIX):
            return int(args[i + 1][len(PREFIX):])
    return 0


def command(args):
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif not arg.startswith("-"):
            return arg
    return ""


def take_lock(path, seconds):
    f = open(path, "a")
    deadline = time.monotonic() + seconds
    while True:
        try:
            fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return f
        except OSError:
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.05)


def main():
    args = sys.argv[1:]
    waits = os.environ.get("FAKE_APT_WAITS", "").split()
    timeout = lock_timeout(args) if command(args) in waits else 0
    lock = take_lock(os.environ["FAKE_APT_LOCK"], timeout)
    with open(os.environ["FAKE_APT_LOG"], "a") as log:
        log.write("%s %d %s\n" % ("ran" if lock else "refused", lock_timeout(args), " ".join(args)))
    if not lock:
        print("E: Could not get lock %s. It is held by process 1 (apt-get)" % os.environ["FAKE_APT_LOCK"],
              file=sys.stderr)
        return 100
    return 0


sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ends the forks of a GNOME Shell that stall before they run their program.

GNOME Shell 43 starts its input method daemon with GLib's spawn and a child setup written in
JavaScript, which runs in the forked child before its exec. When another thread of the shell held
GLib's type lock at the moment of the fork, the child waits for it for ever, and the shell waits
for the child's exec in its main loop: it stops answering on the bus. On two busy cores this took
2 of 16 starts. Killed, the child closes its end of the pipe that the shell reads, the shell takes
that as an exec and goes on; the daemon it meant to start is not installed here anyway.

A fork of the shell that is still the shell's own program after STALL_SECONDS is taken to be such
a child. This watcher ends when the shell does, and says on its standard output what it ended.

    stalled_forks.py SHELL_PID
"""

import os
import signal
import sys
import time

STALL_SECONDS = 15
POLL_SECONDS = 0.5


def program(pid):
    try:
        return os.stat("/proc/%d/exe" % pid)
    except OSError:
        return None


def status(pid):
    """The process's state letter and its parent's number; None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            # The name in parentheses may hold spaces; the fields after it do not.
            fields = stat.read().rsplit(")", 1)[1].split()
        return fields[0], int(fields[1])
    except (OSError, IndexError, ValueError):
        return None


def parent_of(pid):
    known = status(pid)
    return known[1] if known else None


def running(pid):
    known = status(pid)
    return known is not None and known[0] not in "ZX"


def same_file(a, b):
    return a is not None and b is not None and (a.st_dev, a.st_ino) == (b.st_dev, b.st_ino)


def stalled_children(shell, first_seen, now):
    """The children of the shell that have been its own program for too long; first_seen keeps
    when each was first found so."""
    shell_program = program(shell)
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        pid = int(entry)
        if parent_of(pid) == shell and same_file(program(pid), shell_program):
            found.add(pid)
    for pid in list(first_seen):
        if pid not in found:
            del first_seen[pid]
    for pid in found:
        first_seen.setdefault(pid, now)
    return [pid for pid in found if now - first_seen[pid] >= STALL_SECONDS]


def main():
    shell = int(sys.argv[1])
    first_seen = {}
    while running(shell):
        for pid in stalled_children(shell, first_seen, time.monotonic()):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                continue
            print("a fork of gnome-shell (process %d) had not run its program after %d s, stalled "
                  "in its child setup; ended it, so that the shell goes on" % (pid, STALL_SECONDS),
                  flush=True)
        time.sleep(POLL_SECONDS)


if __name__ == "__main__":
    main()

"""Runs a program under libfaketime and takes away what its clock leaves behind.

libfaketime, preloaded into a process, keeps its clock in a semaphore and a shared memory block
in /dev/shm named for the number of the process that made them, and removes them as that
process exits. A process that was killed, or that replaced itself by another program (as Wine's
loader and many shells do), leaves them behind; and a block left without its semaphore stops the
next process of that number from starting. So the files named for the child's number go just
before it starts (they can only be left over: the number is the child's now) and once it has
ended, while it still holds that number.
"""

import os
import subprocess
import tempfile
import time


def remove_clock_of(pid):
    """The block first: a semaphore left alone stops nothing, a block without one does."""
    for name in ("faketime_shm_%d" % pid, "sem.faketime_sem_%d" % pid):
        try:
            os.unlink(os.path.join("/dev/shm", name))
        except FileNotFoundError:
            pass


def remove_clocks_of_gone(uid):
    """Removes the clock files of the user's that name a process number that no running process
    has now. A process that another one started and then left (as gio leaves what it launches),
    and that was killed or replaced itself by another program, left them; while a process of
    that number runs, they may be its own."""
    for name in os.listdir("/dev/shm"):
        for prefix in ("faketime_shm_", "sem.faketime_sem_"):
            number = name[len(prefix):]
            if not name.startswith(prefix) or not number.isdigit():
                continue
            try:
                if os.lstat(os.path.join("/dev/shm", name)).st_uid != uid:
                    continue
            except FileNotFoundError:
                continue
            if not _runs(number):
                remove_clock_of(int(number))


def _runs(number):
    """Whether a process of this number runs: one that has ended but is not reaped yet (a zombie)
    holds its number, so that its files can go safely, and runs no more."""
    try:
        with open("/proc/%s/stat" % number) as stat:
            # The state follows the name in parentheses, which may itself hold any character.
            return stat.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def _wait_unreaped(pid, deadline):
    """Waits until the child has ended, leaving it to be reaped; False at the deadline."""
    pause = 0.001
    while True:
        if os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None:
            return True
        if deadline is not None and time.monotonic() > deadline:
            return False
        time.sleep(pause)
        pause = min(pause * 2, 0.05)


def run(argv, env, timeout, preexec_fn=None, cwd=None):
    """subprocess.run(argv, stdin=DEVNULL, capture_output=True, ...) for a program that runs
    under libfaketime. The output goes through files, since a program may leave something
    running (Wine's server) that holds a pipe open long after it ended."""
    def child():
        remove_clock_of(os.getpid())
        if preexec_fn is not None:
            preexec_fn()

    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                   preexec_fn=child)
        ended = _wait_unreaped(process.pid, time.monotonic() + timeout)
        if not ended:
            process.kill()
            _wait_unreaped(process.pid, None)
        remove_clock_of(process.pid)
        process.wait()
        out.seek(0)
        err.seek(0)
        if not ended:
            raise subprocess.TimeoutExpired(argv, timeout, out.read(), err.read())
        return subprocess.CompletedProcess(argv, process.returncode, out.read(), err.read())

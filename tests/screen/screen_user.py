"""The unprivileged user that the on-screen tests run their desktops as, under root.

    /usr/bin/python3 tests/screen/screen_user.py

makes the user when it is missing; CTest runs it once, alone, before any on-screen test starts
(the screen_user fixture), since a user made while other tests look it up or make it too can
leave them without one. A run by anyone but root has nothing to do: the tests then run as
whoever runs them.
"""

import os
import pwd
import subprocess
import sys

NAME = "calendar-dials-screen"


def lookup():
    """The user's uid and gid: the one who runs the tests, or under root the tests' user."""
    if os.getuid() != 0:
        return os.getuid(), os.getgid()
    try:
        entry = pwd.getpwnam(NAME)
    except KeyError:
        raise RuntimeError("the on-screen tests' user %s is missing: ctest makes it in the screen_user "
                           "fixture, or run %s as root" % (NAME, os.path.abspath(__file__)))
    return entry.pw_uid, entry.pw_gid


def main():
    if os.getuid() != 0:
        return 0
    try:
        pwd.getpwnam(NAME)
        return 0
    except KeyError:
        pass
    made = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                           "--shell", "/usr/sbin/nologin", NAME])
    if made.returncode != 0:
        return 1
    pwd.getpwnam(NAME)
    print("made the user " + NAME)
    return 0


if __name__ == "__main__":
    sys.exit(main())

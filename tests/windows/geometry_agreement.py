#!/usr/bin/env python3
"""Checks that the Windows build works out the same geometry as the Linux build, whose hand
geometry the unit tests check against their table: the same dial corners and centres, the same
reading of placement files and every hand end point, for origins on both sides of zero and at
the ends of the 32-bit range, and for dates across the calendar.

    geometry_agreement.py --windows "WINE TOOL.exe" --native TOOL --work FOLDER
"""

import argparse
import os
import shlex
import subprocess
import sys

ORIGINS = ["40,40", "17,29", "0,0", "-100,-40", "0,-10", "-57,-3", "2147483400,-2147483648",
           "-2147483648,2147483600"]
DATES = ["1970-01-01", "2000-02-29", "2024-02-29", "2026-12-31", "2039-10-01", "2100-02-28"]
# Placement files as a user's editor may leave them; each is read by both builds.
PLACEMENTS = {
    "crlf.def": b"40\r\n40\r\n",
    "spaces-and-signs.def": b"  +12abc\n\t-7 8\n",
    "lone-cr.def": b"5\r6\n7\n",
    "end-of-content.def": b"3\n\x1a4\n",
    "saturated.def": b"99999999999\n-99999999999\n",
    "empty.def": b"",
}


def answer(command, arguments, retry=False):
    """The tool's exit status and answer. Where `retry` is given (the Windows build under Wine),
    a run that failed without a word of its own is run once more, and said so: on two busy cores
    one such run in 62, with the same question answered before and after it, was Wine's start
    failing, not the tool."""
    result = subprocess.run(command + arguments, capture_output=True, timeout=120)
    if retry and result.returncode != 0 and not result.stdout:
        print(f"{' '.join(arguments)}: no answer, status {result.returncode} "
              f"({result.stderr.decode(errors='replace').strip()[:300]!r}); asking again", flush=True)
        result = subprocess.run(command + arguments, capture_output=True, timeout=120)
    text = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    return result.returncode, text


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--windows", required=True, help="command that runs the Windows build's tool")
    parser.add_argument("--native", required=True, help="the Linux build's calendar-dials-geometry")
    parser.add_argument("--work", required=True, help="folder for the placement files")
    args = parser.parse_args()
    windows = shlex.split(args.windows)
    native = [args.native]

    os.makedirs(args.work, exist_ok=True)
    cases = []
    for origin in ORIGINS:
        cases.append((["--origin", origin, "--all-hands"],) * 2)
        for date in DATES:
            cases.append((["--origin", origin, "--date", date],) * 2)
    for name, content in PLACEMENTS.items():
        path = os.path.join(args.work, name)
        with open(path, "wb") as f:
            f.write(content)
        cases.append((["--placement", windows_path(path)], ["--placement", path]))

    failed = 0
    for windows_arguments, native_arguments in cases:
        got = answer(windows, windows_arguments, retry=True)
        expected = answer(native, native_arguments)
        if got != expected or expected[0] != 0:
            failed += 1
            wrong = [line for line in got[1].splitlines() if line not in expected[1].splitlines()]
            print(f"{' '.join(native_arguments)}: Windows status {got[0]}, Linux {expected[0]};"
                  f" Windows differs in {wrong[:4]}")
    print(f"geometry: {len(cases) - failed} of {len(cases)} answers agree")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Checks a wallpaper that the program stamped, for the tests that run an installed program.

    check_stamped.py GEOMETRY_TOOL STAMPED ORIGINAL PLACEMENT DIAL_FOLDER DATE

GEOMETRY_TOOL is the build tree's calendar-dials-geometry, which says where the program puts
the dials and hands; STAMPED is the wallpaper after the run and ORIGINAL the picture it was
before; PLACEMENT is the dialset.def the run used; DIAL_FOLDER holds the dial pictures the run
should have used; DATE (YYYY-MM-DD) is the local date the run saw. Outside the dials nothing
may have changed; on them every pixel must be the picture's or black, and the black ones
exactly the hands: one pixel per step along the longer axis, from the centre up to but not
including the end pixel, each within half a pixel of the exact line. Exits non-zero, saying
why, otherwise.
"""

import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import dial_geometry  # noqa: E402  (the program's own geometry, from its build tree)


def HandProblems(dial, black, dx, dy):
    steps = max(abs(dx), abs(dy))
    xMajor = abs(dx) >= abs(dy)
    step = 1 if (dx if xMajor else dy) > 0 else -1
    problems = []
    majors = sorted((px if xMajor else py) * step for px, py in black)
    if majors != list(range(steps)):
        problems.append(f"dial {dial}: the black pixels {sorted(black)} are no hand to ({dx}, {dy})")
    for px, py in black:
        # Twice the distance across from the exact line, in units of the longer axis.
        if abs(2 * (px * dy - py * dx)) > steps:
            problems.append(f"dial {dial}: black pixel ({px}, {py}) is off the hand to ({dx}, {dy})")
    return problems


def Main(arguments):
    if len(arguments) != 6:
        return __doc__.strip()
    tool, stampedPath, originalPath, placementPath, dialFolder, date = arguments
    layout = dial_geometry.Ask(tool, "--placement", placementPath, "--date", date)
    stamped = Image.open(stampedPath).convert("RGB")
    original = Image.open(originalPath).convert("RGB")
    names = ("tuki.bmp", layout["day_picture"], "yobi.bmp")
    dials = [Image.open(f"{dialFolder}/{name}").convert("RGB") for name in names]
    corners = [layout[dial + ".corner"] for dial in dial_geometry.DIALS]
    centres = [layout[dial + ".centre"] for dial in dial_geometry.DIALS]
    problems = []
    black = [set(), set(), set()]
    for y in range(stamped.height):
        for x in range(stamped.width):
            # A later dial covers an earlier one where they overlap, as the later copy does.
            dial = None
            for k, ((cornerX, cornerY), picture) in enumerate(zip(corners, dials)):
                if cornerX <= x < cornerX + picture.width and cornerY <= y < cornerY + picture.height:
                    dial = k
            actual = stamped.getpixel((x, y))
            if dial is not None and actual == (0, 0, 0):
                black[dial].add((x - centres[dial][0], y - centres[dial][1]))
                continue
            if dial is None:
                expected = original.getpixel((x, y))
            else:
                expected = dials[dial].getpixel((x - corners[dial][0], y - corners[dial][1]))
            if actual != expected and len(problems) < 5:
                problems.append(f"pixel ({x}, {y}) is {actual}, not {expected}")
    for k, dial in enumerate(dial_geometry.DIALS):
        problems += HandProblems(k, black[k], *dial_geometry.Offset(layout, dial))
    return "\n".join(problems) if problems else 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))

#!/usr/bin/python3
"""Checks a wallpaper that the program stamped, for the tests that run an installed program.

    check_stamped.py STAMPED ORIGINAL PLACEMENT DIAL_FOLDER DAY_PICTURE MONTH_END DAY_END WEEKDAY_END

STAMPED is the wallpaper after the run and ORIGINAL the picture it was before; PLACEMENT is
the dialset.def the run used; DIAL_FOLDER holds the dial pictures the run should have used,
DAY_PICTURE names the day picture among them (hi28.bmp .. hi31.bmp); each *_END is a hand's
end offset "dx,dy" from its dial's centre. Outside the dials nothing may have changed; on
them every pixel must be the picture's or black, and the black ones exactly the hands: one
pixel per step along the longer axis, from the centre up to but not including the end
pixel, each within half a pixel of the exact line. Exits non-zero, saying why, otherwise.
"""

import sys

from PIL import Image

DIAL_PITCH = 86
DIAL_CENTRE_OFFSET = 43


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
    stampedPath, originalPath, placementPath, dialFolder, dayPicture = arguments[:5]
    hands = [tuple(int(value) for value in hand.split(",")) for hand in arguments[5:8]]
    stamped = Image.open(stampedPath).convert("RGB")
    original = Image.open(originalPath).convert("RGB")
    with open(placementPath, "rb") as placement:
        originX, originY = (int(line) for line in placement.read().splitlines()[:2])
    dials = [Image.open(f"{dialFolder}/{name}").convert("RGB") for name in ("tuki.bmp", dayPicture, "yobi.bmp")]
    problems = []
    black = [set(), set(), set()]
    for y in range(stamped.height):
        for x in range(stamped.width):
            dial = (x - originX) // DIAL_PITCH
            onDial = x >= originX and dial < 3 and originY <= y < originY + DIAL_PITCH
            actual = stamped.getpixel((x, y))
            dialX = x - originX - DIAL_PITCH * dial
            dialY = y - originY
            if onDial and actual == (0, 0, 0):
                black[dial].add((dialX - DIAL_CENTRE_OFFSET, dialY - DIAL_CENTRE_OFFSET))
                continue
            expected = dials[dial].getpixel((dialX, dialY)) if onDial else original.getpixel((x, y))
            if actual != expected and len(problems) < 5:
                problems.append(f"pixel ({x}, {y}) is {actual}, not {expected}")
    for dial, (dx, dy) in enumerate(hands):
        problems += HandProblems(dial, black[dial], dx, dy)
    return "\n".join(problems) if problems else 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))

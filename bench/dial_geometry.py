"""Where the benchmark's peers put the three dials and their hands.

The peers must do the very work the program does, so this module repeats its layout: the
dial origin from the first two lines of dialset.def, three 86-pixel dials side by side, and
a 25-pixel hand from each dial's centre pointing at today's month, day and weekday.

Run as a script, it prints the ImageMagick arguments of that composition, one a line:

    /usr/bin/python3 bench/dial_geometry.py --convert-args PROGRAM_DIR --wallpaper FILE
"""

import argparse
import calendar
import datetime
import math
import os
import re
import sys

DIAL_PITCH = 86
DIAL_CENTRE_OFFSET = 43
HAND_LENGTH = 25

# The program works in doubles with this short pi and truncates toward zero; doing the same
# here puts each hand's far end on the same pixel.
SHORT_PI = 3.1415927
DEGREES_PER_WEEKDAY = 51.42857142857143


def read_origin(program_dir):
    """The month dial's corner, read from the first two lines as C's atoi would read them."""
    with open(os.path.join(program_dir, "dialset.def"), "rb") as placement:
        content = placement.read().split(b"\x1a", 1)[0]
    lines = content.replace(b"\r\n", b"\n").split(b"\n") + [b"", b""]
    values = []
    for line in lines[:2]:
        match = re.match(rb"[ \t\n\v\f\r]*([+-]?[0-9]+)", line)
        values.append(int(match.group(1)) if match else 0)
    return values[0], values[1]


def day_dial_name(today):
    return "hi%02d.bmp" % calendar.monthrange(today.year, today.month)[1]


def dial_corners(origin_x, origin_y):
    return [(origin_x + DIAL_PITCH * k, origin_y) for k in range(3)]


def hand_angles(today):
    """Degrees clockwise from 12 o'clock for the month, day and weekday hands."""
    day_count = calendar.monthrange(today.year, today.month)[1]
    # 1 stands for Sunday, as in the program's date fields.
    weekday = today.isoweekday() % 7 + 1
    return [
        today.month * 30.0,
        today.day * (360.0 / day_count),
        (weekday - 1) * DEGREES_PER_WEEKDAY,
    ]


def hand_segments(origin_x, origin_y, today):
    """Each hand as ((centre x, centre y), (end x, end y))."""
    segments = []
    for (corner_x, corner_y), angle in zip(dial_corners(origin_x, origin_y), hand_angles(today)):
        centre_x = corner_x + DIAL_CENTRE_OFFSET
        centre_y = corner_y + DIAL_CENTRE_OFFSET
        t = (90.0 - angle) * SHORT_PI
        t = t / 180.0
        end_x = math.trunc(math.cos(t) * HAND_LENGTH + centre_x)
        end_y = math.trunc(centre_y - math.sin(t) * HAND_LENGTH)
        segments.append(((centre_x, centre_y), (end_x, end_y)))
    return segments


def convert_arguments(program_dir, wallpaper):
    """ImageMagick's arguments for the composition, the wallpaper rewritten in place."""
    today = datetime.date.today()
    origin_x, origin_y = read_origin(program_dir)
    pictures = ["tuki.bmp", day_dial_name(today), "yobi.bmp"]
    arguments = [wallpaper]
    for picture, (x, y) in zip(pictures, dial_corners(origin_x, origin_y)):
        arguments += [os.path.join(program_dir, picture), "-geometry", "%+d%+d" % (x, y), "-composite"]
    # Aliased one-pixel strokes, like the program's hands.
    arguments += ["+antialias", "-stroke", "black", "-strokewidth", "1"]
    for (centre_x, centre_y), (end_x, end_y) in hand_segments(origin_x, origin_y, today):
        arguments += ["-draw", "line %d,%d %d,%d" % (centre_x, centre_y, end_x, end_y)]
    # BMP3 is the plain BITMAPINFOHEADER layout that the input has; the default adds a V5 header.
    arguments += ["-type", "TrueColor", "BMP3:" + wallpaper]
    return arguments


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--convert-args", metavar="PROGRAM_DIR", required=True)
    parser.add_argument("--wallpaper", required=True)
    options = parser.parse_args()
    for argument in convert_arguments(options.convert_args, options.wallpaper):
        print(argument)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Where the benchmark's peers put the three dials and their hands.

The peers must do the very work the program does, so they take the layout from the program's
own geometry tool: bench.sh runs the build's calendar-dials-geometry once on the program
folder's dialset.def and today's date and keeps its answer in a file, GEOMETRY, which this
module reads.

Run as a script, it prints the ImageMagick arguments of that composition, one a line:

    /usr/bin/python3 bench/dial_layout.py --convert-args PROGRAM_DIR --geometry GEOMETRY --wallpaper FILE
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import dial_geometry  # noqa: E402  (reads the geometry tool's answers)


def load(path):
    with open(path) as answer:
        return dial_geometry.Parse(answer.read())


def dial_pictures(layout):
    return ["tuki.bmp", layout["day_picture"], "yobi.bmp"]


def dial_corners(layout):
    return [layout[dial + ".corner"] for dial in dial_geometry.DIALS]


def hand_segments(layout):
    """Each hand as ((centre x, centre y), (end x, end y))."""
    return [(layout[dial + ".centre"], layout[dial + ".end"]) for dial in dial_geometry.DIALS]


def convert_arguments(program_dir, layout, wallpaper):
    """ImageMagick's arguments for the composition, the wallpaper rewritten in place."""
    arguments = [wallpaper]
    for picture, (x, y) in zip(dial_pictures(layout), dial_corners(layout)):
        arguments += [os.path.join(program_dir, picture), "-geometry", "%+d%+d" % (x, y), "-composite"]
    # Aliased one-pixel strokes, like the program's hands.
    arguments += ["+antialias", "-stroke", "black", "-strokewidth", "1"]
    for (centre_x, centre_y), (end_x, end_y) in hand_segments(layout):
        arguments += ["-draw", "line %d,%d %d,%d" % (centre_x, centre_y, end_x, end_y)]
    # BMP3 is the plain BITMAPINFOHEADER layout that the input has; the default adds a V5 header.
    arguments += ["-type", "TrueColor", "BMP3:" + wallpaper]
    return arguments


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--convert-args", metavar="PROGRAM_DIR", required=True)
    parser.add_argument("--geometry", required=True)
    parser.add_argument("--wallpaper", required=True)
    options = parser.parse_args()
    for argument in convert_arguments(options.convert_args, load(options.geometry), options.wallpaper):
        print(argument)
    return 0


if __name__ == "__main__":
    sys.exit(main())

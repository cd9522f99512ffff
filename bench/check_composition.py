"""Checks that one pass of a command really composed the dials before its time is trusted.

    /usr/bin/python3 bench/check_composition.py PROGRAM_DIR GEOMETRY ORIGINAL.bmp REFERENCE.bmp NAME=RESULT.bmp ...

The program ends with status 0 whether or not it did its work, so a benchmark that only
timed it could time a pass that gave up at once. Each RESULT must still be a BMP of the
original's size that differs from the original, and only inside the strip of the three
dials that GEOMETRY (see dial_layout.py) places; the count of pixels in which it differs
from REFERENCE (Pillow's result) is printed, since the line rasterisers may place a few
hand pixels differently.
"""

import os
import sys

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dial_layout  # noqa: E402  (found through the path set just above)


def changed_pixels(first, second):
    difference = ImageChops.difference(first, second).convert("L")
    return sum(difference.point(lambda value: 1 if value else 0).getdata())


def main():
    if len(sys.argv) < 6:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program_dir, geometry_path, original_path, reference_path = sys.argv[1:5]
    layout = dial_layout.load(geometry_path)
    boxes = []
    for picture, (x, y) in zip(dial_layout.dial_pictures(layout), dial_layout.dial_corners(layout)):
        with Image.open(os.path.join(program_dir, picture)) as dial:
            boxes.append((x, y, x + dial.width, y + dial.height))
    strip = (min(box[0] for box in boxes), min(box[1] for box in boxes),
             max(box[2] for box in boxes), max(box[3] for box in boxes))
    original = Image.open(original_path).convert("RGB")
    reference = Image.open(reference_path).convert("RGB")
    failed = False
    for named in sys.argv[5:]:
        name, _, path = named.partition("=")
        try:
            result = Image.open(path)
            result.load()
        except OSError as error:
            print("  %-16s unreadable result: %s" % (name, error))
            failed = True
            continue
        if result.format != "BMP" or result.size != original.size:
            print("  %-16s wrote %s %s, not a BMP of %s" % (name, result.format, result.size, original.size))
            failed = True
            continue
        result = result.convert("RGB")
        box = ImageChops.difference(result, original).getbbox()
        if box is None:
            print("  %-16s left the wallpaper unchanged" % name)
            failed = True
            continue
        if not (box[0] >= strip[0] and box[1] >= strip[1] and box[2] <= strip[2] and box[3] <= strip[3]):
            print("  %-16s changed pixels outside the dial strip %s: %s" % (name, strip, box))
            failed = True
            continue
        print("  %-16s composed; %d pixels differ from Pillow's result" % (name, changed_pixels(result, reference)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

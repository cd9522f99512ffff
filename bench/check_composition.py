"""Checks that one pass of a command really composed the dials before its time is trusted.

    /usr/bin/python3 bench/check_composition.py PROGRAM_DIR ORIGINAL.bmp REFERENCE.bmp NAME=RESULT.bmp ...

The program ends with status 0 whether or not it did its work, so a benchmark that only
timed it could time a pass that gave up at once. Each RESULT must still be a BMP of the
original's size that differs from the original, and only inside the strip of the three
dials; the count of pixels in which it differs from REFERENCE (Pillow's result) is printed,
since the line rasterisers may place a few hand pixels differently.
"""

import os
import sys

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dial_geometry  # noqa: E402  (found through the path set just above)


def changed_pixels(first, second):
    difference = ImageChops.difference(first, second).convert("L")
    return sum(difference.point(lambda value: 1 if value else 0).getdata())


def main():
    if len(sys.argv) < 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program_dir, original_path, reference_path = sys.argv[1:4]
    origin_x, origin_y = dial_geometry.read_origin(program_dir)
    strip = (origin_x, origin_y, origin_x + 3 * dial_geometry.DIAL_PITCH,
             origin_y + dial_geometry.DIAL_PITCH)
    original = Image.open(original_path).convert("RGB")
    reference = Image.open(reference_path).convert("RGB")
    failed = False
    for named in sys.argv[4:]:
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

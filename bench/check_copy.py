"""Checks that each command made the copy of the photo for the screen before its time is trusted.

    /usr/bin/python3 bench/check_copy.py WIDTHxHEIGHT REFERENCE.bmp NAME=RESULT.bmp ...

Each RESULT must be a BMP of the screen's size, and near REFERENCE (Pillow's copy): the
programs scale with different filters, so their copies differ by a level or two on average and
by more at fine detail, but a copy that is flipped, shifted, grey where the photo's data ended
or of another part of the photo differs by tens. The mean difference of each channel from
Pillow's and the largest are printed.
"""

import sys

from PIL import Image, ImageChops, ImageStat

# The largest mean difference of a channel from Pillow's copy that passes.
MEAN_LIMIT = 3.0


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    width, height = (int(side) for side in sys.argv[1].split("x"))
    reference = Image.open(sys.argv[2]).convert("RGB")
    failed = False
    if reference.size != (width, height):
        print("  Pillow's copy is %s, not %s" % (reference.size, (width, height)))
        return 1
    for named in sys.argv[3:]:
        name, _, path = named.partition("=")
        try:
            result = Image.open(path)
            result.load()
        except OSError as error:
            print("  %-26s unreadable result: %s" % (name, error))
            failed = True
            continue
        if result.format != "BMP" or result.size != reference.size:
            print("  %-26s wrote %s %s, not a BMP of %s" % (name, result.format, result.size,
                                                         reference.size))
            failed = True
            continue
        difference = ImageChops.difference(result.convert("RGB"), reference)
        means = ImageStat.Stat(difference).mean
        largest = max(high for _, high in difference.getextrema())
        verdict = "near" if max(means) <= MEAN_LIMIT else "NOT near"
        print("  %-26s %s Pillow's copy: mean difference %s, largest %d" % (
            name, verdict, " ".join("%.2f" % mean for mean in means), largest))
        failed |= max(means) > MEAN_LIMIT
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

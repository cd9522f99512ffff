"""The benchmark's Pillow peer for the setup's copy: the picture zoomed to fill the screen, cut
to it about the middle, with Debian's Pillow.

    /usr/bin/python3 bench/pillow_fit.py IN WIDTHxHEIGHT OUT.bmp
"""

import sys

from PIL import Image, ImageOps


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    in_path, size, out_path = sys.argv[1:]
    width, height = (int(side) for side in size.split("x"))
    with Image.open(in_path) as picture:
        ImageOps.fit(picture.convert("RGB"), (width, height)).save(out_path, format="BMP")
    return 0


if __name__ == "__main__":
    sys.exit(main())

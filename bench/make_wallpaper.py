"""Writes a deterministic 24-bit BMP wallpaper of the given size for the benchmark.

    /usr/bin/python3 bench/make_wallpaper.py WIDTH HEIGHT OUT.bmp

The picture is smooth gradients crossed by a fine pattern, so that no file system or cache
can take it for empty pages, and every run makes the same bytes.
"""

import sys

from PIL import Image, ImageChops


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    width, height, out_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    across = Image.linear_gradient("L").rotate(90).resize((width, height))
    down = Image.linear_gradient("L").resize((width, height))
    # A 7 x 5 tile repeats at a period that lines up with neither the rows nor the dials.
    tile = Image.new("L", (7, 5))
    tile.putdata([(i * 37) % 256 for i in range(35)])
    strip = Image.new("L", (width, 5))
    for x in range(0, width, 7):
        strip.paste(tile, (x, 0))
    pattern = Image.new("L", (width, height))
    for y in range(0, height, 5):
        pattern.paste(strip, (0, y))
    red = across
    green = down
    blue = ImageChops.add(ImageChops.difference(across, down), pattern)
    Image.merge("RGB", (red, green, blue)).save(out_path, format="BMP")
    return 0


if __name__ == "__main__":
    sys.exit(main())

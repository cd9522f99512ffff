"""Writes a deterministic photo-like JPEG or WebP picture of the given size for the benchmark.

    /usr/bin/python3 bench/make_photo.py WIDTH HEIGHT OUT.jpg|OUT.webp

The picture is smooth gradients crossed by the fine detail of a fractal and a small pattern, so
that it compresses about as a photo does (JPEG at quality 90 with the usual halved colour
resolution, WebP lossy at quality 90), and every run makes the same bytes.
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
    detail = Image.effect_mandelbrot((width, height), (-2.2, -1.3, 0.9, 1.3), 60)
    # A 7 x 5 tile repeats at a period that lines up with neither the rows nor the blocks.
    tile = Image.new("L", (7, 5))
    tile.putdata([(i * 37) % 64 for i in range(35)])
    strip = Image.new("L", (width, 5))
    for x in range(0, width, 7):
        strip.paste(tile, (x, 0))
    pattern = Image.new("L", (width, height))
    for y in range(0, height, 5):
        pattern.paste(strip, (0, y))
    red = ImageChops.add(across, detail, scale=2.0)
    green = ImageChops.add(down, pattern)
    blue = ImageChops.difference(across, detail)
    photo = Image.merge("RGB", (red, green, blue))
    if out_path.lower().endswith(".webp"):
        photo.save(out_path, format="WEBP", quality=90)
    else:
        photo.save(out_path, format="JPEG", quality=90, subsampling="4:2:0")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Writes a test picture with Pillow, in the format that the file's name asks for.

    make_picture.py FILE WIDTH HEIGHT

The picture is a smooth gradient, so that lossy formats keep it close; WebP is written
lossless, PNG is lossless anyway, JPEG at quality 95. Pillow writes neither HEIF nor AVIF: those
are encoded, lossless, by the formats' own tools from a PNG that stays beside them as FILE.png,
for the tests to compare with.
"""

import subprocess
import sys

from PIL import Image


def main(path, width, height):
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 255) // max(width - 1, 1), (y * 255) // max(height - 1, 1), 160)
                   for y in range(height) for x in range(width)])
    if path.lower().endswith((".heic", ".heif", ".avif")):
        image.save(path + ".png")
        if path.lower().endswith(".avif"):
            encoder = ["avifenc", "--lossless", path + ".png", path]
        else:
            encoder = ["heif-enc", "--lossless", "-p", "chroma=444", "--matrix_coefficients=0", "-o", path,
                       path + ".png"]
        subprocess.run(encoder, check=True, stdout=subprocess.DEVNULL)
    elif path.lower().endswith(".webp"):
        image.save(path, lossless=True)
    elif path.lower().endswith((".jpg", ".jpeg")):
        image.save(path, quality=95)
    else:
        image.save(path)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))

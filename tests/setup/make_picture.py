#!/usr/bin/python3
"""Writes a test picture with Pillow, in the format that the file's name asks for.

    make_picture.py FILE WIDTH HEIGHT [--orientation N] [--lossy] [--progressive]

The picture is a smooth gradient, so that lossy formats keep it close; WebP is written
lossless unless --lossy asks for quality 90, PNG is lossless anyway, JPEG at quality 95 (and
in progressive scans with --progressive). --orientation writes an EXIF orientation (1 to 8)
into a JPEG file; the gradient is the stored picture, before any turn. Pillow writes neither
HEIF nor AVIF: those are encoded, lossless, by the formats' own tools from a PNG that stays
beside them as FILE.png, for the tests to compare with.
"""

import argparse
import subprocess

from PIL import Image


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("path")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("--orientation", type=int)
    parser.add_argument("--lossy", action="store_true")
    parser.add_argument("--progressive", action="store_true")
    arguments = parser.parse_args()
    width, height = arguments.width, arguments.height
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 255) // max(width - 1, 1), (y * 255) // max(height - 1, 1), 160)
                   for y in range(height) for x in range(width)])
    path = arguments.path.lower()
    if path.endswith((".heic", ".heif", ".avif")):
        image.save(arguments.path + ".png")
        if path.endswith(".avif"):
            encoder = ["avifenc", "--lossless", arguments.path + ".png", arguments.path]
        else:
            encoder = ["heif-enc", "--lossless", "-p", "chroma=444", "--matrix_coefficients=0", "-o",
                       arguments.path, arguments.path + ".png"]
        subprocess.run(encoder, check=True, stdout=subprocess.DEVNULL)
    elif path.endswith(".webp"):
        if arguments.lossy:
            image.save(arguments.path, quality=90)
        else:
            image.save(arguments.path, lossless=True)
    elif path.endswith((".jpg", ".jpeg")):
        options = {"quality": 95, "progressive": arguments.progressive}
        if arguments.orientation:
            exif = Image.Exif()
            exif[0x0112] = arguments.orientation
            options["exif"] = exif.tobytes()
        image.save(arguments.path, **options)
    else:
        image.save(arguments.path)


if __name__ == "__main__":
    main()

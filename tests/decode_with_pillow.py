#!/usr/bin/python3
"""Decodes image files with Pillow, for tests that check what another decoder sees.

For each FILE given, writes FILE.rgb, the pixels as red, green, blue bytes, rows from the top,
and FILE.txt, one "key value..." line per fact: format, mode, size, and where the file has
them, compression, palette (the colour table, as numbers) and quant0 / quant1 (the JPEG
quantisation tables in natural order). Exits non-zero when a file cannot be decoded.
"""

import sys

from PIL import Image


def Describe(path):
    with Image.open(path) as image:
        image.load()
        facts = [
            ("format", image.format),
            ("mode", image.mode),
            ("size", f"{image.width} {image.height}"),
        ]
        if "compression" in image.info:
            facts.append(("compression", image.info["compression"]))
        if image.mode == "P":
            facts.append(("palette", " ".join(str(value) for value in image.getpalette())))
        quantization = getattr(image, "quantization", None) or {}
        for table, values in sorted(quantization.items()):
            facts.append((f"quant{table}", " ".join(str(value) for value in values)))
        pixels = image.convert("RGB").tobytes()
    with open(path + ".rgb", "wb") as out:
        out.write(pixels)
    with open(path + ".txt", "w") as out:
        for key, value in facts:
            out.write(f"{key} {value}\n")


def Main(paths):
    for path in paths:
        Describe(path)
    return 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))

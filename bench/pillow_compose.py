"""The benchmark's Pillow peer: the program's composition, written with Debian's Pillow.

    /usr/bin/python3 bench/pillow_compose.py PROGRAM_DIR WALLPAPER

It reads the dial origin from PROGRAM_DIR/dialset.def, pastes today's three dial pictures
onto the BMP wallpaper, draws the three hands and rewrites the same file as a 24-bit BMP.
"""

import datetime
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dial_geometry  # noqa: E402  (found through the path set just above)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program_dir, wallpaper_path = sys.argv[1], sys.argv[2]
    today = datetime.date.today()
    origin_x, origin_y = dial_geometry.read_origin(program_dir)

    wallpaper = Image.open(wallpaper_path)
    # Everything is read before the same file is opened for writing.
    wallpaper.load()
    pictures = ["tuki.bmp", dial_geometry.day_dial_name(today), "yobi.bmp"]
    for picture, corner in zip(pictures, dial_geometry.dial_corners(origin_x, origin_y)):
        with Image.open(os.path.join(program_dir, picture)) as dial:
            wallpaper.paste(dial.convert("RGB"), corner)
    draw = ImageDraw.Draw(wallpaper)
    for centre, end in dial_geometry.hand_segments(origin_x, origin_y, today):
        draw.line([centre, end], fill=(0, 0, 0), width=1)
    wallpaper.save(wallpaper_path, format="BMP")
    return 0


if __name__ == "__main__":
    sys.exit(main())

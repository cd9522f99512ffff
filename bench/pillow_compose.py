"""The benchmark's Pillow peer: the program's composition, written with Debian's Pillow.

    /usr/bin/python3 bench/pillow_compose.py PROGRAM_DIR GEOMETRY WALLPAPER

It pastes today's three dial pictures from PROGRAM_DIR onto the BMP wallpaper where GEOMETRY
(the program's geometry tool's answer, see dial_layout.py) puts them, draws the three hands
and rewrites the same file as a 24-bit BMP.
"""

import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dial_layout  # noqa: E402  (found through the path set just above)


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program_dir, geometry_path, wallpaper_path = sys.argv[1:]
    layout = dial_layout.load(geometry_path)

    wallpaper = Image.open(wallpaper_path)
    # Everything is read before the same file is opened for writing.
    wallpaper.load()
    for picture, corner in zip(dial_layout.dial_pictures(layout), dial_layout.dial_corners(layout)):
        with Image.open(os.path.join(program_dir, picture)) as dial:
            wallpaper.paste(dial.convert("RGB"), corner)
    draw = ImageDraw.Draw(wallpaper)
    for centre, end in dial_layout.hand_segments(layout):
        draw.line([centre, end], fill=(0, 0, 0), width=1)
    wallpaper.save(wallpaper_path, format="BMP")
    return 0


if __name__ == "__main__":
    sys.exit(main())

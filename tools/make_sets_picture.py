#!/usr/bin/python3
"""Draws docs/dial-sets-languages.png: the English light and dark sets above, the Japanese ones
below, each stamped on the sample wallpaper by the built program for one date.

    /usr/bin/python3 tools/make_sets_picture.py BUILD

BUILD is a build tree of this checkout (its program folder: calendar-dials, dialset.def and
dial-sets/). Each set's pictures go into a throwaway program folder, whose program stamps a copy
of data/sample-wallpaper.bmp under a GNOME settings store in a key file, at noon of DATE by
libfaketime (Debian's faketime package); the strip of dials is cut out and enlarged.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROWS = (("light", "dark"), ("light-ja", "dark-ja"))
# A Friday in October, whose hands cross none of the captions low in the dials.
DATE = "2026-10-09"
MARGIN = 14
ENLARGEMENT = 2
GAP = 24
BACKGROUND = (255, 255, 255)
DIAL_PICTURES = ("tuki.bmp", "hi28.bmp", "hi29.bmp", "hi30.bmp", "hi31.bmp", "yobi.bmp")


def Stamp(build, dialSet, libfaketime):
    """The wallpaper around the dials as the program stamps them with one set."""
    root = tempfile.mkdtemp(prefix="calendar-dials-sets-picture-")
    try:
        program = os.path.join(root, "program")
        os.makedirs(program)
        shutil.copy(os.path.join(build, "calendar-dials"), program)
        shutil.copy(os.path.join(build, "dialset.def"), program)
        for name in DIAL_PICTURES:
            shutil.copy(os.path.join(build, "dial-sets", dialSet, name), program)
        wallpaper = os.path.join(root, "wallpaper.bmp")
        shutil.copy(os.path.join(SOURCE, "data", "sample-wallpaper.bmp"), wallpaper)
        home = os.path.join(root, "home")
        env = {"PATH": os.environ["PATH"], "HOME": home, "XDG_CONFIG_HOME": home + "/.config",
               "GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "GNOME", "TZ": "UTC"}
        subprocess.run(["gsettings", "set", "org.gnome.desktop.background", "picture-uri",
                        "'file://%s'" % wallpaper], env=env, check=True)
        subprocess.run([os.path.join(program, "calendar-dials")],
                       env=dict(env, LD_PRELOAD=libfaketime, FAKETIME="@%s 12:00:00" % DATE), check=True)
        with open(os.path.join(program, "dialset.def")) as placement:
            x, y = (int(placement.readline()) for _ in range(2))
        strip = (x - MARGIN, y - MARGIN, x + 3 * 86 + MARGIN, y + 86 + MARGIN)
        stamped = Image.open(wallpaper).convert("RGB").crop(strip)
        return stamped.resize((stamped.width * ENLARGEMENT, stamped.height * ENLARGEMENT), Image.NEAREST)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def Main(arguments):
    if len(arguments) != 1:
        return __doc__
    build = os.path.abspath(arguments[0])
    libraries = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
    if not libraries:
        return "libfaketime is missing; install: apt-get install -y faketime"
    rows = [[Stamp(build, dialSet, libraries[0]) for dialSet in row] for row in ROWS]
    width, height = rows[0][0].size
    sheet = Image.new("RGB", (2 * width + GAP, len(rows) * height + (len(rows) - 1) * GAP), BACKGROUND)
    for rowIndex, row in enumerate(rows):
        for columnIndex, picture in enumerate(row):
            sheet.paste(picture, (columnIndex * (width + GAP), rowIndex * (height + GAP)))
    target = os.path.join(SOURCE, "docs", "dial-sets-languages.png")
    sheet.save(target, optimize=True)
    print(target)
    return 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))

#!/usr/bin/python3
"""Draws docs/blend-before-after.png: the dark dials on a photograph-like picture, plain above
and laid onto the picture by calendar-dials-setup below.

    /usr/bin/python3 tools/make_blend_picture.py BUILD

BUILD is a build tree of this checkout (its program folder: calendar-dials, calendar-dials-setup
and dial-sets/). The picture is drawn here, a valley at dusk with grain, so that nothing in it
comes from elsewhere; both halves are stamped by the built program itself, through the setup,
in a throwaway home whose desktop is a GNOME settings store in a key file.
"""

import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFilter

WIDTH, HEIGHT = 960, 540
SHOWN = (560, 0, 960, 150)


def Photograph():
    random.seed(7)
    sky = Image.new("RGB", (WIDTH, HEIGHT))
    pixels = sky.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            t = y / HEIGHT
            glow = math.exp(-((x - 700) ** 2 + (y - 300) ** 2) / 60000.0)
            pixels[x, y] = (int(60 + 150 * t + 90 * glow), int(90 + 80 * t + 60 * glow), int(150 - 40 * t + 20 * glow))
    draw = ImageDraw.Draw(sky)
    for layer, (base, colour) in enumerate([(330, (70, 80, 110)), (380, (50, 62, 70)), (440, (30, 44, 40))]):
        points = [(0, HEIGHT)]
        for x in range(0, WIDTH + 8, 8):
            y = base + 40 * math.sin(x / (90 + 30 * layer) + layer) + 18 * math.sin(x / 23.0 + 2 * layer)
            points.append((x, y + random.uniform(-3, 3)))
        points.append((WIDTH, HEIGHT))
        draw.polygon(points, fill=colour)
    clouds = Image.new("L", (WIDTH, HEIGHT), 0)
    cloudDraw = ImageDraw.Draw(clouds)
    for _ in range(90):
        x, y, r = random.uniform(0, WIDTH), random.uniform(10, 230), random.uniform(8, 40)
        cloudDraw.ellipse((x - r * 2.5, y - r / 3, x + r * 2.5, y + r / 3), fill=random.randint(40, 110))
    sky.paste(Image.new("RGB", sky.size, (250, 214, 200)), (0, 0), clouds.filter(ImageFilter.GaussianBlur(9)))
    picture = sky.filter(ImageFilter.GaussianBlur(1.2))
    noise = Image.effect_noise((WIDTH, HEIGHT), 18).convert("RGB")
    return Image.blend(picture, noise, 0.08)


def Stamp(build, bmp, blend):
    root = tempfile.mkdtemp(prefix="calendar-dials-blend-picture-")
    try:
        program = os.path.join(root, "program")
        os.makedirs(program)
        for name in ("calendar-dials", "calendar-dials-setup", "calendar-dials-encoders.so", "dialset.def",
                     "tuki.bmp", "hi28.bmp", "hi29.bmp", "hi30.bmp", "hi31.bmp", "yobi.bmp"):
            shutil.copy(os.path.join(build, name), program)
        shutil.copytree(os.path.join(build, "dial-sets"), os.path.join(program, "dial-sets"))
        wallpaper = os.path.join(root, "photo.bmp")
        shutil.copy(bmp, wallpaper)
        home = os.path.join(root, "home")
        env = {"PATH": os.environ["PATH"], "HOME": home, "XDG_CONFIG_HOME": home + "/.config",
               "XDG_DATA_HOME": home + "/.local/share", "GSETTINGS_BACKEND": "keyfile",
               "XDG_CURRENT_DESKTOP": "GNOME", "TZ": "UTC"}
        subprocess.run(["gsettings", "set", "org.gnome.desktop.background", "picture-uri",
                        "'file://%s'" % wallpaper], env=env, check=True)
        arguments = ["--corner", "top-right", "--dial-set", "dark"] + ([] if blend else ["--no-blend"])
        subprocess.run([os.path.join(program, "calendar-dials-setup")] + arguments, env=env, check=True,
                       capture_output=True)
        return Image.open(wallpaper).convert("RGB").crop(SHOWN)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def Main(arguments):
    if len(arguments) != 1:
        return __doc__
    build = os.path.abspath(arguments[0])
    folder = tempfile.mkdtemp(prefix="calendar-dials-photo-")
    try:
        bmp = os.path.join(folder, "photo.bmp")
        Photograph().save(bmp)
        before, after = Stamp(build, bmp, False), Stamp(build, bmp, True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    width, height = before.size
    sheet = Image.new("RGB", (width, 2 * height + 6), (255, 255, 255))
    sheet.paste(before, (0, 0))
    sheet.paste(after, (0, height + 6))
    target = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "docs",
                          "blend-before-after.png")
    sheet.save(target, optimize=True)
    print(target)
    return 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))

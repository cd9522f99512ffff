"""What a screenshot must show after a run: today's dials and hands where the wallpaper puts them.

The wallpaper is as large as the screen and shown without scaling, so a pixel of the picture is
a pixel of the screen. The dials are the shipped dial pictures and each hand a one-pixel black
line from its dial's centre to its end point, all where the program's geometry tool
(calendar-dials-geometry) puts them for the placement file and the date the program saw.
"""

import math
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import dial_geometry  # noqa: E402  (the program's own geometry, from its build tree)

BLACK = (0, 0, 0)


def geometry(tool, program_dir, date):
    """Where the program puts the dials and hands of the date, from the program's own code."""
    return dial_geometry.Ask(tool, "--placement", os.path.join(program_dir, "dialset.def"),
                             "--date", date.isoformat())


def dial_pictures(program_dir, layout):
    names = ["tuki.bmp", layout["day_picture"], "yobi.bmp"]
    return [Image.open(os.path.join(program_dir, name)).convert("RGB") for name in names]


def strip_of(layout, program_dir):
    """The box (left, top, right, bottom) that the three dial pictures cover."""
    pictures = dial_pictures(program_dir, layout)
    left, top = layout["month.corner"]
    right = max(layout[dial + ".corner"][0] + picture.width for dial, picture in zip(dial_geometry.DIALS, pictures))
    bottom = top + max(picture.height for picture in pictures)
    return (left, top, right, bottom)


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def check_dials(screen, program_dir, layout, offset=(0, 0)):
    """Problems found in the screenshot (a PIL image); empty when it shows the dials."""
    problems = []
    for k, (dial, picture) in enumerate(zip(dial_geometry.DIALS, dial_pictures(program_dir, layout))):
        corner_x = offset[0] + layout[dial + ".corner"][0]
        corner_y = offset[1] + layout[dial + ".corner"][1]
        centre_x = offset[0] + layout[dial + ".centre"][0]
        centre_y = offset[1] + layout[dial + ".centre"][1]
        end_x = offset[0] + layout[dial + ".end"][0]
        end_y = offset[1] + layout[dial + ".end"][1]
        hand_pixels = 0
        for y in range(picture.height):
            for x in range(picture.width):
                shown = screen.getpixel((corner_x + x, corner_y + y))[:3]
                if shown == picture.getpixel((x, y)):
                    continue
                near = distance_to_segment(corner_x + x, corner_y + y, centre_x, centre_y, end_x, end_y) <= 1.0
                if shown != BLACK or not near:
                    problems.append("dial %d: pixel (%d, %d) is %s, neither the dial picture's %s nor the hand"
                                    % (k, x, y, shown, picture.getpixel((x, y))))
                    break
                hand_pixels += 1
            if problems:
                break
        if problems:
            break
        if screen.getpixel((centre_x, centre_y))[:3] != BLACK:
            problems.append("dial %d: no hand at the centre (%d, %d)" % (k, centre_x, centre_y))
        needed = max(abs(end_x - centre_x), abs(end_y - centre_y))
        if hand_pixels < needed:
            problems.append("dial %d: %d hand pixels toward (%d, %d), %d expected"
                            % (k, hand_pixels, end_x, end_y, needed))
    return problems


def check_wallpaper_around(screen, wallpaper, program_dir, layout, offset=(0, 0)):
    """Problems where the screen outside the dial strip differs from the wallpaper."""
    strip = strip_of(layout, program_dir)
    width, height = wallpaper.size
    for y in range(0, height, 7):
        for x in range(0, width, 7):
            if strip[0] <= x < strip[2] and strip[1] <= y < strip[3]:
                continue
            shown = screen.getpixel((offset[0] + x, offset[1] + y))[:3]
            if shown != wallpaper.getpixel((x, y)):
                return ["screen (%d, %d) is %s, the wallpaper %s" % (x, y, shown, wallpaper.getpixel((x, y)))]
    return []


def shows_unstamped(screen, wallpaper, program_dir, layout, offset=(0, 0)):
    """Whether the dial strip of the screen still shows the wallpaper as it was."""
    left, top, right, bottom = strip_of(layout, program_dir)
    for y in range(top, bottom, 3):
        for x in range(left, right, 3):
            if screen.getpixel((offset[0] + x, offset[1] + y))[:3] != wallpaper.getpixel((x, y)):
                return False
    return True

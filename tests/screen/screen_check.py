"""What a screenshot must show after a run: today's dials and hands where the wallpaper puts them.

The wallpaper is as large as the screen and shown without scaling, so a pixel of the picture is
a pixel of the screen. The dials are the shipped dial pictures, three side by side from the
origin in dialset.def; each hand is a one-pixel black line of 25 pixels from its dial's centre
toward the month, the day of the month and the weekday of the date the program saw.
"""

import calendar
import math
import os

from PIL import Image

DIAL_SIZE = 86
DIAL_CENTRE = 43
HAND_LENGTH = 25
# The program's short pi and truncation toward zero put each far end on the same pixel.
SHORT_PI = 3.1415927
BLACK = (0, 0, 0)


def read_origin(program_dir):
    with open(os.path.join(program_dir, "dialset.def"), "rb") as placement:
        lines = placement.read().replace(b"\r\n", b"\n").split(b"\n")
    return int(lines[0]), int(lines[1])


def hand_angles(date):
    days = calendar.monthrange(date.year, date.month)[1]
    weekday = date.isoweekday() % 7  # Sunday 0, as the program counts from its Sunday 1.
    return [date.month * 30.0, date.day * (360.0 / days), weekday * (360.0 / 7)]


def dial_pictures(program_dir, date):
    days = calendar.monthrange(date.year, date.month)[1]
    names = ["tuki.bmp", "hi%02d.bmp" % days, "yobi.bmp"]
    return [Image.open(os.path.join(program_dir, name)).convert("RGB") for name in names]


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def check_dials(screen, program_dir, date, offset=(0, 0)):
    """Problems found in the screenshot (a PIL image); empty when it shows the dials."""
    problems = []
    origin_x, origin_y = read_origin(program_dir)
    for k, (picture, angle) in enumerate(zip(dial_pictures(program_dir, date), hand_angles(date))):
        corner_x = offset[0] + origin_x + DIAL_SIZE * k
        corner_y = offset[1] + origin_y
        centre_x, centre_y = corner_x + DIAL_CENTRE, corner_y + DIAL_CENTRE
        t = (90.0 - angle) * SHORT_PI / 180.0
        end_x = math.trunc(math.cos(t) * HAND_LENGTH + centre_x)
        end_y = math.trunc(centre_y - math.sin(t) * HAND_LENGTH)
        hand_pixels = 0
        for y in range(DIAL_SIZE):
            for x in range(DIAL_SIZE):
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


def check_wallpaper_around(screen, wallpaper, program_dir, offset=(0, 0), covered=()):
    """Problems where the screen outside the dial strip differs from the wallpaper.

    covered lists the boxes (left, top, right, bottom) of the screen that the desktop's own
    panels keep for themselves.
    """
    origin_x, origin_y = read_origin(program_dir)
    strip = (origin_x, origin_y, origin_x + 3 * DIAL_SIZE, origin_y + DIAL_SIZE)
    width, height = wallpaper.size
    for y in range(0, height, 7):
        for x in range(0, width, 7):
            if any(box[0] <= x < box[2] and box[1] <= y < box[3] for box in (strip,) + tuple(covered)):
                continue
            shown = screen.getpixel((offset[0] + x, offset[1] + y))[:3]
            if shown != wallpaper.getpixel((x, y)):
                return ["screen (%d, %d) is %s, the wallpaper %s" % (x, y, shown, wallpaper.getpixel((x, y)))]
    return []


def shows_unstamped(screen, wallpaper, program_dir, offset=(0, 0)):
    """Whether the dial strip of the screen still shows the wallpaper as it was."""
    origin_x, origin_y = read_origin(program_dir)
    for y in range(origin_y, origin_y + DIAL_SIZE, 3):
        for x in range(origin_x, origin_x + 3 * DIAL_SIZE, 3):
            if screen.getpixel((offset[0] + x, offset[1] + y))[:3] != wallpaper.getpixel((x, y)):
                return False
    return True

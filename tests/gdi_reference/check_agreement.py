#!/usr/bin/env python3
"""Checks that our raster layer composes what the system's GDI composes: the same wallpapers
and dial pictures, copied to the same places and crossed by the same lines, must come out with
the same stored value in every pixel.

Our layer draws on a wallpaper in its file's own format. Where the system's loader holds the
file in that very format, the two results must agree on every stored value. Where the loader
converts it (CONVERTED_ON_LOADING says which formats Wine's loader converts), the two cannot
hold the same values; our result must then keep the file's format, and the system's own loader
must show it with the values GDI composed: our result is loaded and saved again by gdi_compose
and compared with GDI's. The one difference allowed there is where GDI drew a colour that only
its filled-up colour table has: ours must then name one of the file's own colours.

Dial pictures, too, are held in their files' own formats by our layer, and the formats that
Wine's loader converts cannot reach GDI's copy as the file has them. Our copies from those
pictures are compared at the precision of Wine's loader: our layer copies from each such
picture as the system's loader holds it (loaded and saved again by gdi_compose), so that both
sides copy the same stored values and every conversion of the copy itself is compared.

Writes the input pictures and the composition scripts into a working folder, runs them through
gdi_compose (GDI, under Wine) and through raster_compose (our layer, natively or under Wine),
then compares the results. Every difference is listed. The hands that the dials can show come
from the program's geometry tool, calendar-dials-geometry."""

import argparse
import os
import shlex
import subprocess
import sys

from bmp_files import Picture, write_bmp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import dial_geometry  # noqa: E402  (the program's own geometry, from its build tree)

WIDTH, HEIGHT = 301, 157
# The dial pitch and the hand's length, which main() takes from the program's geometry tool.
DIAL = None
HAND = None


def dial_layout(geometry_command, origin):
    """Where the program puts the dials for a dial origin, and every end point that each dial's
    hand can have there, once each: months, the days of months of 28 to 31 days, weekdays."""
    answer = dial_geometry.Ask(shlex.split(geometry_command), "--origin", "%d,%d" % origin, "--all-hands")
    layout = {dial: {"corner": answer[dial + ".corner"], "centre": answer[dial + ".centre"], "ends": []}
              for dial in dial_geometry.DIALS}
    for key, end in answer.items():
        if key.startswith("hand.") and end not in layout[key.split(".")[1]]["ends"]:
            layout[key.split(".")[1]]["ends"].append(end)
    return layout


def ring(half):
    """Every point on the square of the given half side around the centre: every direction,
    both exact diagonals and every slope between them."""
    return ([(d, -half) for d in range(-half, half + 1)] +
            [(half, d) for d in range(-half + 1, half + 1)] +
            [(d, half) for d in range(half - 1, -half - 1, -1)] +
            [(-half, d) for d in range(half - 1, -half, -1)])


def ring_ends(hand):
    """The hand's own length and three shorter ones. An odd half side never makes the line pass
    exactly between two pixels; an even one does, at many slopes, which is where the choice
    between two pixels shows."""
    return ring(hand) + ring(24) + ring(22) + ring(13)


RING_ENDS = None


def vga_palette():
    base = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
            (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
            (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    return base


def cube_palette():
    """216 colours of a 6-level cube, then greys and a few repeated entries, so that nearest
    colours tie and a colour can be found under two indices."""
    palette = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    palette += [(i * 10 + 5, i * 10 + 5, i * 10 + 5) for i in range(24)]
    palette += [(0, 0, 0), (255, 255, 255), (102, 153, 204), (10, 10, 10)]
    palette += [(i * 17, 255 - i * 17, (i * 40) % 256) for i in range(12)]
    return palette


def sparse_palette():
    """Fewer entries than the depth allows, none of them black, with equal distances from
    black to two entries."""
    return [(200, 30, 30), (30, 200, 30), (30, 30, 200), (60, 0, 0), (0, 60, 0), (0, 0, 60),
            (250, 250, 250), (90, 90, 90), (140, 60, 200), (255, 128, 0)]


# Each format: bit count, colour table or masks, and how a picture of it gets its stored values.
FORMATS = {
    "1bpp": dict(bits=1, palette=[(0, 0, 0), (255, 255, 255)]),
    "1bpp-colours": dict(bits=1, palette=[(20, 40, 160), (250, 220, 40)]),
    "1bpp-same-twice": dict(bits=1, palette=[(9, 9, 9), (9, 9, 9)]),
    "4bpp": dict(bits=4, palette=vga_palette()),
    "4bpp-sparse": dict(bits=4, palette=sparse_palette()),
    "8bpp": dict(bits=8, palette=cube_palette()),
    "16bpp-555": dict(bits=16),
    "16bpp-565": dict(bits=16, masks=(0xF800, 0x07E0, 0x001F)),
    "24bpp": dict(bits=24),
    "32bpp": dict(bits=32),
    "32bpp-bgr-masks": dict(bits=32, masks=(0x000000FF, 0x0000FF00, 0x00FF0000)),
    "32bpp-101010": dict(bits=32, masks=(0x3FF00000, 0x000FFC00, 0x000003FF)),
    "8bpp-short": dict(bits=8, palette=cube_palette()[:40]),
}
WALLPAPER_FORMATS = list(FORMATS)

# The formats that Wine's loader does not hold as the file has them: other masks than 5-5-5 and
# 8-8-8 become those, and a short colour table is filled up with black. docs/formats.md lists
# the same.
CONVERTED_ON_LOADING = {"4bpp-sparse", "8bpp-short", "16bpp-565", "32bpp-bgr-masks",
                        "32bpp-101010"}


def stored_value(fmt, x, y, seed):
    """A stored value for pixel (x, y) that runs through many colours of the format."""
    spec = FORMATS[fmt]
    bits = spec["bits"]
    if "palette" in spec:
        return (x * 7 + y * 13 + seed * 5 + (x * y) // 9) % len(spec["palette"])
    r = (x * 3 + seed * 29 + y) % 256
    g = (y * 5 + seed * 53 + (x // 3)) % 256
    b = (x * y + seed * 97) % 256
    if bits == 24:
        return (r << 16) | (g << 8) | b
    masks = spec.get("masks") or {16: (0x7C00, 0x03E0, 0x001F),
                                  32: (0x00FF0000, 0x0000FF00, 0x000000FF)}[bits]
    value = 0
    for channel, mask in zip((r, g, b), masks):
        shift = (mask & -mask).bit_length() - 1
        width = bin(mask).count("1")
        # Channels wider than 8 bits get low bits of their own, which a conversion to 8 bits
        # must drop.
        wide = (channel << (width - 8)) | ((x + y) % (1 << (width - 8))) if width > 8 else \
            channel >> (8 - width)
        value |= (wide << shift) & mask
    if bits == 32 and seed % 2:
        # Bits outside the masks, which must not leak into a converted colour.
        used = masks[0] | masks[1] | masks[2]
        value |= (0xA5000000 if spec.get("masks") is None else 0x5A000000) & ~used & 0xFFFFFFFF
    return value


def write_picture(path, fmt, width, height, seed):
    spec = FORMATS[fmt]
    rows = [[stored_value(fmt, x, y, seed) for x in range(width)] for y in range(height)]
    write_bmp(path, rows, spec["bits"], spec.get("palette"), spec.get("masks"),
              spec.get("top_down", False))


def make_inputs(work):
    for index, fmt in enumerate(WALLPAPER_FORMATS):
        write_picture(os.path.join(work, f"wall-{fmt}.bmp"), fmt, WIDTH, HEIGHT, index)
        write_picture(os.path.join(work, f"dial-{fmt}.bmp"), fmt, DIAL, DIAL, index + 11)
    # A dial wider than its step and one smaller than it, in formats of their own.
    write_picture(os.path.join(work, "dial-wide.bmp"), "24bpp", 100, DIAL, 3)
    write_picture(os.path.join(work, "dial-small.bmp"), "8bpp", 51, 61, 4)


ORIGINS = [(0, 0), (-30, -20), (-100, 10), (40, -60), (WIDTH - 150, HEIGHT - 50),
           (WIDTH - 20, 100), (-31, 5), (-57, -3), (WIDTH + 5, 0), (-300, -200)]


def compositions(layouts):
    """(name, wallpaper format, commands) for every case; `layouts` holds dial_layout() of
    every origin."""
    cases = []
    others = WALLPAPER_FORMATS
    for w, wall in enumerate(WALLPAPER_FORMATS):
        for o, (ox, oy) in enumerate(ORIGINS):
            # Each origin copies three dials of other formats, the wallpaper's own format too,
            # so that over the origins every pairing of formats comes up.
            dials = [others[(w + o * 3 + k) % len(others)] for k in range(3)]
            if o == 1:
                dials[1] = "wide"
            if o == 2:
                dials[2] = "small"
            layout = layouts[(ox, oy)]
            # A copy is (x, y, the dial picture's format); write_script names the file.
            commands = [(*layout[dial]["corner"], d) for dial, d in zip(dial_geometry.DIALS, dials)]
            for dial in dial_geometry.DIALS:
                cx, cy = layout[dial]["centre"]
                ends = layout[dial]["ends"]
                if dial == "day":
                    ends = ends + [(cx + dx, cy + dy) for dx, dy in RING_ENDS[o::5]]
                commands += [f"line {cx} {cy} {x} {y}" for x, y in ends]
            cases.append((f"{wall}-origin{o}", wall, commands))
        # Lines alone, in every direction from centres inside, on and outside the edges.
        commands = []
        for cx, cy in [(43, 43), (150, 80), (0, 0), (WIDTH - 1, HEIGHT - 1), (-10, 60),
                       (WIDTH + 12, 40), (120, -12), (200, HEIGHT + 3)]:
            commands += [f"line {cx} {cy} {cx + dx} {cy + dy}" for dx, dy in RING_ENDS]
        # Long lines across the whole picture and far past its edges.
        commands += ["line -500 -300 800 460", "line 800 -3 -500 150", "line 5 -1000 290 1000",
                     "line 300 156 0 0", "line 0 156 300 0", "line -7 77 1000 78"]
        cases.append((f"{wall}-lines", wall, commands))
    return cases


def dial_file(fmt):
    return f"dial-{fmt}.bmp"


def held_dial_file(fmt):
    """The dial picture as the system's loader holds it, for a format that it converts."""
    return f"dial-{fmt}.held.bmp" if fmt in CONVERTED_ON_LOADING else dial_file(fmt)


def write_script(work, name, cases, dial_name):
    """Lines are written as they are, copies with the file that `dial_name` gives for the dial
    picture's format."""
    with open(os.path.join(work, name), "w") as f:
        for case, wall, commands in cases:
            f.write(f"wallpaper wall-{wall}.bmp\n")
            for command in commands:
                if isinstance(command, tuple):
                    x, y, fmt = command
                    command = f"copy {x} {y} {dial_name(fmt)}"
                f.write(command + "\n")
            f.write(f"save {case}.{name.split('.')[0]}.bmp\n")


def write_held_script(work, name):
    """A script that has the system's loader read the dial pictures that it converts and save
    them as it holds them."""
    with open(os.path.join(work, name), "w") as f:
        for fmt in sorted(CONVERTED_ON_LOADING):
            f.write(f"wallpaper {dial_file(fmt)}\nsave {held_dial_file(fmt)}\n")


def write_seen_script(work, name, cases):
    """A script that has the system's loader read our results and save them as it holds them."""
    with open(os.path.join(work, name), "w") as f:
        for case in cases:
            f.write(f"wallpaper {case}.ours.bmp\nsave {case}.seen.bmp\n")


def run(command, script, work):
    argv = shlex.split(command) + [script]
    result = subprocess.run(argv, cwd=work, capture_output=True, text=True, timeout=600)
    if result.returncode != 0:
        sys.stderr.write(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}"
                         f"{result.stderr}\n")
        return False
    return True


def compare(work, case, wall):
    """The differences between GDI's result and ours, as lines of text."""
    gdi = Picture(os.path.join(work, f"{case}.gdi.bmp"))
    ours = Picture(os.path.join(work, f"{case}.ours.bmp"))
    original = Picture(os.path.join(work, f"wall-{wall}.bmp"))
    if ours.format() != original.format():
        return [f"{case}: format {ours.format()[:4]} is not the file's {original.format()[:4]}"
                f" (or the colour tables differ)"]
    converted = wall in CONVERTED_ON_LOADING
    if (gdi.format() != original.format()) != converted:
        return [f"{case}: Wine's loader {'keeps' if converted else 'converts'} the format,"
                f" which CONVERTED_ON_LOADING does not say"]
    # What the system's loader shows of our result, for a format that it converts.
    seen = Picture(os.path.join(work, f"{case}.seen.bmp")) if converted else ours
    if gdi.format() != seen.format():
        return [f"{case}: the system holds our result as {seen.format()[:4]},"
                f" its own as {gdi.format()[:4]}"]
    own_colours = len(original.palette)
    problems = []
    count = 0
    for y in range(gdi.height):
        for x in range(gdi.width):
            a = gdi.rows[y][x]
            b = seen.rows[y][x]
            if a == b:
                continue
            # A colour that only the filled-up table has: the file's own table cannot show it,
            # and any of its colours will do instead.
            if converted and gdi.bit_count <= 8 and a >= own_colours and b < own_colours:
                continue
            count += 1
            if count <= 8:
                problems.append(f"{case}: ({x}, {y}) GDI {a:#x} {gdi.colour(a)},"
                                f" ours {ours.rows[y][x]:#x} {ours.colour(ours.rows[y][x])}")
    if count:
        problems.append(f"{case}: {count} pixels differ")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--gdi", required=True, help="command that runs gdi_compose")
    parser.add_argument("--ours", required=True, help="command that runs raster_compose")
    parser.add_argument("--geometry", required=True, help="command that runs calendar-dials-geometry")
    parser.add_argument("--work", required=True, help="working folder, made afresh")
    args = parser.parse_args()

    global DIAL, HAND, RING_ENDS
    layout = dial_geometry.Ask(shlex.split(args.geometry), "--origin", "0,0")
    DIAL, HAND = layout["pitch"], layout["hand_length"]
    RING_ENDS = ring_ends(HAND)

    os.makedirs(args.work, exist_ok=True)
    for name in os.listdir(args.work):
        os.remove(os.path.join(args.work, name))
    make_inputs(args.work)
    cases = compositions({origin: dial_layout(args.geometry, origin) for origin in ORIGINS})
    write_script(args.work, "gdi.txt", cases, dial_file)
    write_script(args.work, "ours.txt", cases, held_dial_file)
    write_held_script(args.work, "held.txt")
    if not (run(args.gdi, "held.txt", args.work) and run(args.gdi, "gdi.txt", args.work) and
            run(args.ours, "ours.txt", args.work)):
        return 1
    write_seen_script(args.work, "seen.txt",
                      [case for case, wall, _ in cases if wall in CONVERTED_ON_LOADING])
    if not run(args.gdi, "seen.txt", args.work):
        return 1

    problems = []
    failed = 0
    for case, wall, _ in cases:
        found = compare(args.work, case, wall)
        failed += bool(found)
        problems += found
    for line in problems:
        print(line)
    converted = sum(wall in CONVERTED_ON_LOADING for _, wall, _ in cases)
    print(f"compositions: {len(cases) - failed} agree with GDI, {failed} differ"
          f" ({converted} on wallpapers that Wine's loader converts, compared as it shows them)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

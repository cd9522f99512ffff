#!/usr/bin/env python3
"""Runs the shipped Windows executable under Wine as a user's session would: copied into a
program folder of its own with its dial pictures and placement file, the wallpaper setting put
into Wine's registry with `wine reg add`, the date set with libfaketime. Each run is judged only by
the files and the setting it leaves behind; the expected pictures are composed by the system's
own GDI (gdi_compose) from the same files, with the dials and hands where the Windows build's
geometry tool (calendar-dials-geometry.exe) puts them for the placement file and the date.

A completed run re-applies the wallpaper, which stores the setting anew as a plain string.
Every test sets it as an expandable string beforehand, so the setting's type tells whether the
run applied the wallpaper again: REG_SZ after a completed run, REG_EXPAND_SZ still after an
abandoned one."""

import argparse
import os
import shutil
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gdi_reference"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from bmp_files import Picture, write_bmp  # noqa: E402
import check_agreement  # noqa: E402
import dial_geometry  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fake_clock  # noqa: E402

ARGS = None
KEY = r"HKCU\Control Panel\Desktop"

WALL_WIDTH, WALL_HEIGHT = 300, 160
ORIGIN_X, ORIGIN_Y = 17, 29
# The dial pitch, which main() takes from the program's geometry tool.
DIAL = None
DIAL_FILES = ["tuki.bmp", "hi28.bmp", "hi29.bmp", "hi30.bmp", "hi31.bmp", "yobi.bmp"]

# Dates at noon: a month of each length, a day hand on an axis (the 14th of a 28-day month),
# five of the weekdays, and a date past 2038.
DATES = ["2027-02-14 12:00:00", "2028-02-29 12:00:00", "2026-06-01 12:00:00", "2026-12-31 12:00:00",
         "2039-10-01 12:00:00"]
DEFAULT_DATE = "2026-12-31 12:00:00"

# A valid 1 x 1 PNG file: a wallpaper in a format that the program does not read.
PNG_PICTURE = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63"
    "e0e4e40400003a001ced089b8e0000000049454e44ae426082")


def windows_path(path):
    """The path under which Wine's drive Z: shows a Linux path."""
    return "Z:" + path.replace("/", "\\")


def wine_environment(extra=None):
    env = dict(os.environ, WINEDEBUG="-all", TZ="UTC")
    env.update(extra or {})
    return env


def run_captured(command, extra_env=None, cwd=None):
    """Runs a command with its output in files: Wine's server, which the first Wine process
    starts, inherits the output and would keep pipes open long after the command ended. Wine's
    loader replaces itself by another program, so libfaketime, preloaded into it, leaves its
    clock behind; the fake clock's runner takes it away."""
    return fake_clock.run(command, wine_environment(extra_env), 180, cwd=cwd)


def wine(args, extra_env=None, check=True):
    """One of Windows' own tools (reg, cmd, sc, net) under Wine, never the program under test.
    Wine's launcher has failed to start reg.exe ("ShellExecuteEx failed: Internal error") where
    the same call before and after it worked: once in the settings tests of one engineer's runs,
    once in a chroot's run of the Windows stage. Such a start is tried once more, and said so."""
    result = run_captured([ARGS.wine] + args, extra_env)
    if result.returncode != 0 and b"ShellExecuteEx failed" in result.stdout + result.stderr:
        print(f"wine could not start {args[0]} ({result.stdout!r}); starting it again",
              file=sys.stderr, flush=True)
        result = run_captured([ARGS.wine] + args, extra_env)
    if check and result.returncode != 0:
        raise AssertionError(f"wine {' '.join(args)} failed ({result.returncode}): "
                             f"{result.stdout!r} {result.stderr!r}")
    return result


def dial_pixel(index, x, y):
    """Each dial picture has its own blue level and a gradient across it; none is black."""
    r, g, b = 40 + 2 * x, 40 + 2 * y, 20 + 30 * index
    return (r << 16) | (g << 8) | b


def wallpaper_rows(fmt=None):
    if fmt is None:
        return [[((x * 7 % 256) << 16) | (((y * 3 + x) % 256) << 8) | 250
                 for x in range(WALL_WIDTH)] for y in range(WALL_HEIGHT)]
    return [[check_agreement.stored_value(fmt, x, y, 2) for x in range(WALL_WIDTH)]
            for y in range(WALL_HEIGHT)]


def write_wallpaper(path, fmt=None):
    if fmt is None:
        write_bmp(path, wallpaper_rows(), 24)
    else:
        spec = check_agreement.FORMATS[fmt]
        write_bmp(path, wallpaper_rows(fmt), spec["bits"], spec.get("palette"), spec.get("masks"))


def colours(path):
    """The picture's colours, rows from the top, whatever format the file is in."""
    with open(path, "rb") as f:
        magic = f.read(8)
    if magic.startswith(b"BM"):
        picture = Picture(path)
        return [[picture.colour(v) for v in row] for row in picture.rows]
    try:
        from PIL import Image
    except ImportError as error:
        raise AssertionError("decoding the written PNG needs Pillow (python3-pil)") from error
    with Image.open(path) as image:
        rgb = image.convert("RGB")
        return [[rgb.getpixel((x, y)) for x in range(rgb.width)] for y in range(rgb.height)]


class CWineRun(unittest.TestCase):
    """A program folder with the executable, the six dial pictures and the placement file; a
    pictures folder whose wallpaper the setting names."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dials-wine-", dir=ARGS.work_root)
        self.addCleanup(shutil.rmtree, self.root, True)
        self.program = os.path.join(self.root, "program")
        self.pictures = os.path.join(self.root, "pictures")
        os.makedirs(self.pictures)
        self.make_program_folder(self.program)
        self.use_wallpaper("wall.bmp")

    def make_program_folder(self, folder, exe_name="calendar-dials.exe"):
        os.makedirs(folder, exist_ok=True)
        shutil.copy(ARGS.exe, os.path.join(folder, exe_name))
        for index, name in enumerate(DIAL_FILES):
            rows = [[dial_pixel(index, x, y) for x in range(DIAL)] for y in range(DIAL)]
            write_bmp(os.path.join(folder, name), rows, 24)
        with open(os.path.join(folder, "dialset.def"), "wb") as f:
            f.write(f"{ORIGIN_X}\r\n{ORIGIN_Y}\r\n".encode())

    def use_wallpaper(self, name, fmt=None, folder=None):
        self.wallpaper = os.path.join(folder or self.pictures, name)
        write_wallpaper(self.wallpaper, fmt)
        self.set_setting(windows_path(self.wallpaper))

    def set_setting(self, value, kind="REG_EXPAND_SZ"):
        wine(["reg", "add", KEY, "/v", "Wallpaper", "/t", kind, "/d", value, "/f"])

    def setting(self):
        """The setting's type and text, or None without a value."""
        result = wine(["reg", "query", KEY, "/v", "Wallpaper"], check=False)
        if result.returncode != 0:
            return None
        for line in result.stdout.decode("latin-1").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == "Wallpaper":
                return (parts[1], parts[2] if len(parts) == 3 else "")
        return None

    def run_dials(self, when=DEFAULT_DATE, program=None, extra_env=None, holding=None,
                  exe_name="calendar-dials.exe"):
        """Runs the program folder's executable; `holding` = (mode, file) runs it while
        another program holds that file open."""
        exe = os.path.join(program or self.program, exe_name)
        command = [ARGS.wine, exe]
        if holding:
            mode, held = holding
            command = [ARGS.wine, ARGS.hold, mode, windows_path(held), windows_path(exe)]
        # libfaketime straight into the process, which Wine hands on to the Windows processes
        # it starts; the faketime wrapper would add a semaphore per run that can collide with
        # one left behind by an earlier process of the same number.
        clock = {"LD_PRELOAD": ARGS.faketime_library, "FAKETIME": "@" + when}
        result = run_captured(command, {**clock, **(extra_env or {})})
        self.assertEqual(result.returncode, 0, f"exit status; stderr {result.stderr!r}")
        return result

    def expected_picture(self, original, when, program=None):
        """What GDI makes of the same wallpaper, dial pictures and hands."""
        program = program or self.program
        # A copy of the placement file, whose path the tool can open in any locale.
        placement = os.path.join(self.root, "expected.def")
        shutil.copy(os.path.join(program, "dialset.def"), placement)
        layout = dial_geometry.Ask([ARGS.wine, ARGS.geometry], "--placement", windows_path(placement),
                                   "--date", when.split()[0])
        shutil.copy(original, os.path.join(self.root, "expected.bmp"))
        lines = ["wallpaper expected.bmp"]
        for k, (dial, name) in enumerate(zip(dial_geometry.DIALS, ["tuki.bmp", layout["day_picture"], "yobi.bmp"])):
            shutil.copy(os.path.join(program, name), os.path.join(self.root, f"dial{k}.bmp"))
            lines.append("copy %d %d dial%d.bmp" % (*layout[dial + ".corner"], k))
        for dial in dial_geometry.DIALS:
            lines.append("line %d %d %d %d" % (*layout[dial + ".centre"], *layout[dial + ".end"]))
        lines.append("save expected.bmp")
        with open(os.path.join(self.root, "expected.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        composed = run_captured([ARGS.wine, ARGS.gdi_compose, "expected.txt"], cwd=self.root)
        self.assertEqual(composed.returncode, 0, f"gdi_compose: {composed.stderr!r}")
        return os.path.join(self.root, "expected.bmp")

    def assert_same_pixels(self, actual, expected, at_gdis_precision=False):
        """Compares the colours of two pictures; `at_gdis_precision` compares only the bits of
        each channel that the expected picture's masks have."""
        a, e = colours(actual), colours(expected)
        self.assertEqual((len(a[0]), len(a)), (len(e[0]), len(e)), "size")
        cut = lambda colour: colour  # noqa: E731
        gdi = Picture(expected)
        if at_gdis_precision and gdi.bit_count in (16, 32):
            widths = [bin(mask).count("1") for mask in gdi.masks]
            cut = lambda colour: tuple(c >> max(8 - w, 0) for c, w in zip(colour, widths))  # noqa: E731
        wrong = [(x, y, a[y][x], e[y][x]) for y in range(len(e)) for x in range(len(e[0]))
                 if cut(a[y][x]) != cut(e[y][x])]
        self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels differ (x, y, actual, expected)")

    def snapshot(self):
        def listing(folder):
            return sorted(os.listdir(folder))
        content = None
        if os.path.exists(self.wallpaper):
            with open(self.wallpaper, "rb") as f:
                content = f.read()
        return (content, listing(self.pictures), listing(self.program), self.setting())

    def assert_run_writes_nothing(self, **run):
        before = self.snapshot()
        self.run_dials(**run)
        after = self.snapshot()
        self.assertEqual(after[0], before[0], "the wallpaper file changed")
        self.assertEqual(after[1:3], before[1:3], "the folders changed")
        self.assertEqual(after[3], before[3], "the setting was written")

    def assert_completed(self, when, original, program=None, same_setting=True, converted=False,
                         **run):
        """Runs a pass that must complete and checks the picture and the setting. A wallpaper
        that the system's loader converts (`converted`) keeps more of its colours with us than
        GDI's picture holds, so the two are compared at the precision of GDI's."""
        expected = self.expected_picture(original, when, program)
        listing = sorted(os.listdir(os.path.dirname(self.wallpaper)))
        value = self.setting()[1]
        self.run_dials(when, program=program, **run)
        self.assert_same_pixels(self.wallpaper, expected, at_gdis_precision=converted)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.wallpaper))), listing,
                         "a temporary file was left behind")
        after = self.setting()
        self.assertEqual(after[0], "REG_SZ", "the wallpaper was not applied again")
        if same_setting:
            self.assertEqual(after[1], value)


class CompletedRuns(CWineRun):
    def keep_original(self):
        original = os.path.join(self.root, "original.bmp")
        shutil.copy(self.wallpaper, original)
        return original

    def test_stamps_the_dials_and_hands_of_the_date(self):
        for when in DATES:
            with self.subTest(when=when):
                self.use_wallpaper("wall.bmp")
                self.assert_completed(when, self.keep_original())

    def test_wallpapers_of_other_depths_match_gdi(self):
        for fmt in ["1bpp", "4bpp", "8bpp", "8bpp-short", "16bpp-565", "32bpp", "32bpp-101010"]:
            with self.subTest(format=fmt):
                self.use_wallpaper("wall.bmp", fmt)
                self.assert_completed(DEFAULT_DATE, self.keep_original(),
                                      converted=fmt in check_agreement.CONVERTED_ON_LOADING)

    def test_a_setting_of_259_bytes_is_used_whole(self):
        folder = os.path.join(self.root, "long")
        os.makedirs(folder)
        stem = windows_path(folder) + "\\"
        name = "w" * (259 - len(stem) - len(".bmp")) + ".bmp"
        self.use_wallpaper(name, folder=folder)
        self.assertEqual(len(windows_path(self.wallpaper)), 259)
        # Wine's own SystemParametersInfoA stores no more than 255 bytes of a path, so the
        # setting cannot name the same path afterwards here; every other completed run checks
        # that it does.
        self.assert_completed(DEFAULT_DATE, self.keep_original(), same_setting=False)

    def test_an_expandable_setting_is_used_unexpanded(self):
        # The setting names a folder literally called %DIALS_FOLDER%; the variable names
        # another folder with a wallpaper of its own, which must stay as it is.
        literal = os.path.join(self.root, "%DIALS_FOLDER%")
        os.makedirs(literal)
        write_wallpaper(os.path.join(self.pictures, "wall.bmp"))
        with open(os.path.join(self.pictures, "wall.bmp"), "rb") as f:
            expanded_before = f.read()
        self.use_wallpaper("wall.bmp", folder=literal)
        self.assert_completed(DEFAULT_DATE, self.keep_original(),
                              extra_env={"DIALS_FOLDER": "pictures"})
        with open(os.path.join(self.pictures, "wall.bmp"), "rb") as f:
            self.assertEqual(f.read(), expanded_before)

    def test_a_name_ending_in_capital_png_is_rewritten_as_png(self):
        self.use_wallpaper("photo.PNG")
        original = self.keep_original()
        self.assert_completed(DEFAULT_DATE, original)
        with open(self.wallpaper, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_a_name_whose_second_byte_is_a_backslash_in_code_page_932(self):
        # U+8868 is 0x95 0x5C in code page 932. The folder and the executable both carry it:
        # a split that took the second byte of the executable's name for a separator would
        # look for the companion files in a folder that does not exist.
        program = os.path.join(self.root, "\u8868")
        self.make_program_folder(program, exe_name="\u8868.exe")
        self.assert_completed(DEFAULT_DATE, self.keep_original(), program=program,
                              exe_name="\u8868.exe", extra_env={"LC_ALL": "ja_JP.UTF-8"})


class AbandonedRuns(CWineRun):
    def test_no_setting(self):
        wine(["reg", "delete", KEY, "/v", "Wallpaper", "/f"])
        self.assert_run_writes_nothing()

    def test_an_empty_setting(self):
        self.set_setting("")
        self.assert_run_writes_nothing()

    def test_a_setting_of_260_bytes(self):
        # Its first 259 bytes name a real wallpaper, which a cut path would stamp.
        folder = os.path.join(self.root, "long")
        os.makedirs(folder)
        stem = windows_path(folder) + "\\"
        self.use_wallpaper("w" * (259 - len(stem) - len(".bmp")) + ".bmp", folder=folder)
        self.set_setting(windows_path(self.wallpaper) + "x")
        self.assertEqual(len(self.setting()[1]), 260)
        self.assert_run_writes_nothing()

    def test_a_setting_without_a_terminating_zero(self):
        self.set_setting(windows_path(self.wallpaper).encode("latin-1").hex(), kind="REG_BINARY")
        self.assert_run_writes_nothing()

    def test_a_missing_weekday_dial(self):
        os.remove(os.path.join(self.program, "yobi.bmp"))
        self.assert_run_writes_nothing()

    def test_a_missing_day_dial_of_the_month(self):
        os.remove(os.path.join(self.program, "hi31.bmp"))
        self.assert_run_writes_nothing()

    def test_a_wallpaper_that_is_not_a_bmp_file(self):
        self.wallpaper = os.path.join(self.pictures, "photo.png")
        with open(self.wallpaper, "wb") as f:
            f.write(PNG_PICTURE)
        self.set_setting(windows_path(self.wallpaper))
        self.assert_run_writes_nothing()

    def test_a_missing_placement_file(self):
        os.remove(os.path.join(self.program, "dialset.def"))
        self.assert_run_writes_nothing()

    def test_a_second_run_while_the_first_holds_the_placement_file(self):
        placement = os.path.join(self.program, "dialset.def")
        self.assert_run_writes_nothing(holding=("exclusive", placement))
        # Released, the same folder completes: the held file was what stopped the run.
        original = os.path.join(self.root, "original.bmp")
        shutil.copy(self.wallpaper, original)
        self.assert_completed(DEFAULT_DATE, original)


class FailedWrites(CWineRun):
    """Runs that complete but whose write fails: the file keeps its bytes, no temporary file
    stays behind, and the wallpaper is applied again all the same."""

    def assert_write_fails(self, **run):
        with open(self.wallpaper, "rb") as f:
            before = f.read()
        listing = sorted(os.listdir(self.pictures))
        value = self.setting()[1]
        self.run_dials(**run)
        with open(self.wallpaper, "rb") as f:
            self.assertEqual(f.read(), before, "the wallpaper file changed")
        self.assertEqual(sorted(os.listdir(self.pictures)), listing)
        self.assertEqual(self.setting(), ("REG_SZ", value), "the wallpaper was not applied again")

    def test_a_name_without_an_extension(self):
        self.use_wallpaper("wallpaper")
        self.assert_write_fails()

    def test_an_extension_that_no_encoder_claims(self):
        self.use_wallpaper("wall.xyz")
        self.assert_write_fails()

    def test_a_read_only_wallpaper(self):
        os.chmod(self.wallpaper, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        self.assert_write_fails()

    def test_a_wallpaper_that_another_program_holds_open(self):
        self.assert_write_fails(holding=("read-shared", self.wallpaper))


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="calendar-dials.exe")
    parser.add_argument("--gdi-compose", required=True, help="gdi_compose.exe")
    parser.add_argument("--geometry", required=True, help="calendar-dials-geometry.exe")
    parser.add_argument("--hold", required=True, help="hold_file_open.exe")
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--faketime-library", required=True, help="libfaketime.so.1")
    parser.add_argument("--work-root", default=tempfile.gettempdir())
    ARGS, rest = parser.parse_known_args()
    global DIAL
    DIAL = dial_geometry.Ask([ARGS.wine, ARGS.geometry], "--origin", "0,0")["pitch"]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""calendar-dials-settings.exe under Wine, beside calendar-dials.exe in a program folder of its
own (the dial pictures of e2e_wine.py, and the shipped light and dark sets in dial-sets), on a
JPEG wallpaper that the desktop fills the screen with (WallpaperStyle 10).

Options: the command line, a table of options with the exit status, the words of the answer and
what the user's files and setting are afterwards: the BMP copy in the local application data
folder, named by the desktop's setting, the screen's size, stamped with the dials where the
options put them; the photo never changed.

Window: the window driven as a user drives it, on Wine's X display (Xvfb): found by its title
with xdotool, its verdict read by its access key and copied (Ctrl+C) to the clipboard, the
mend of everything pressed by its access key, and the screen taken before and after.

The user's roaming and local application data folders are the test's own: the profile's
AppData and Local AppData values point at them, as user_settings_wine.py does.

    settings_wine.py --settings calendar-dials-settings.exe --dial-sets DIR (the options of
        e2e_wine.py)"""

import gettext
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_wine  # noqa: E402
from e2e_wine import CWineRun, DEFAULT_DATE, KEY, colours, run_captured, wine, windows_path  # noqa: E402
from user_settings_wine import SHELL_FOLDERS, set_shell_folder  # noqa: E402

SETTINGS = None
DIAL_SETS = None
LOCALE = None
SCREENSHOTS = None
PHOTO_SIZE = (1600, 900)
MARGIN = 40
FOLDER = "Calendar Dials"
TITLE = "Calendar Dials settings"


# What Wine makes the user's display language of: LC_ALL, else LC_MESSAGES, else LANG, where the
# system has that locale (else en-US), as GetUserPreferredUILanguages then tells it.
ENGLISH = {"LANG": "C", "LC_ALL": "", "LC_MESSAGES": ""}


def in_language(lang, lc_all=""):
    return {"LANG": lang, "LC_ALL": lc_all, "LC_MESSAGES": ""}


def shell_folder(name):
    """The profile's value of that name, which may have spaces in it ("Local AppData")."""
    result = wine(["reg", "query", SHELL_FOLDERS, "/v", name], check=False)
    for line in result.stdout.decode("latin-1").splitlines():
        line = line.strip()
        if line.startswith(name + " "):
            parts = line[len(name):].split(None, 1)
            return parts[1] if len(parts) == 2 else None
    return None


def desktop_value(name, value):
    wine(["reg", "add", KEY, "/v", name, "/t", "REG_SZ", "/d", value, "/f"])


def write_photo(path):
    """A JPEG with bands across it: no part of it looks like a dial."""
    from PIL import Image
    photo = Image.new("RGB", PHOTO_SIZE)
    photo.putdata([((x * 5) % 256, (y * 3) % 256, 90 + (x + y) % 80)
                   for y in range(PHOTO_SIZE[1]) for x in range(PHOTO_SIZE[0])])
    photo.save(path, quality=92)


def share_of_dial(picture, dial, x0, y0):
    """The share of the dial picture's pixels that the picture has at (x0, y0): near 1 where
    the program copied it there (its hand covers a few), near 0 elsewhere."""
    shown, own = colours(picture), colours(dial)
    if y0 < 0 or x0 < 0 or y0 + len(own) > len(shown) or x0 + len(own[0]) > len(shown[0]):
        return 0.0
    same = sum(shown[y0 + y][x0 + x] == own[y][x]
               for y in range(len(own)) for x in range(len(own[0])))
    return same / (len(own) * len(own[0]))


class CSettingsRun(CWineRun):
    """The program folder of e2e_wine.py with the settings beside the program, the user's own
    application data folders, and a JPEG wallpaper filled to the screen."""

    def setUp(self):
        super().setUp()
        shutil.copy(SETTINGS, os.path.join(self.program, "calendar-dials-settings.exe"))
        for name in ("light", "dark"):
            shutil.copytree(os.path.join(DIAL_SETS, name),
                            os.path.join(self.program, "dial-sets", name))
        for value, folder in (("AppData", "roaming"), ("Local AppData", "local")):
            before = shell_folder(value)
            self.assertIsNotNone(before, f"the prefix's profile names no {value} folder")
            self.addCleanup(set_shell_folder, value, before)
            set_shell_folder(value, windows_path(os.path.join(self.root, folder)))
        self.settings_folder = os.path.join(self.root, "roaming", FOLDER)
        self.copy = os.path.join(self.root, "local", FOLDER, "photo.bmp")
        self.photo = os.path.join(self.pictures, "photo.jpg")
        write_photo(self.photo)
        with open(self.photo, "rb") as f:
            self.photo_bytes = f.read()
        self.set_setting(windows_path(self.photo), "REG_SZ")
        desktop_value("WallpaperStyle", "10")
        desktop_value("TileWallpaper", "0")

    def clock(self):
        return {"LD_PRELOAD": ARGS().faketime_library, "FAKETIME": "@" + DEFAULT_DATE}

    def settings(self, *options, language=None, codec="latin-1"):
        """The exit status and the answer, in English unless `language` names the environment
        that Wine takes the user's display language from; the answer is in the ANSI code page
        of that language, `codec`."""
        exe = os.path.join(self.program, "calendar-dials-settings.exe")
        env = dict(self.clock(), **(language or ENGLISH))
        result = run_captured([ARGS().wine, exe, *options], env)
        return result.returncode, (result.stdout + result.stderr).decode(codec)

    def screen(self):
        """The screen's size, as the check tells it."""
        status, said = self.settings("--check")
        found = re.search(r"^screen: .*, size (\d+) x (\d+)", said, re.MULTILINE)
        self.assertIsNotNone(found, said)
        return int(found.group(1)), int(found.group(2))

    def assert_copy_shown(self, screen):
        """The desktop's setting names the copy, a BMP file of the screen's size; the photo is as
        it was; and the check finds nothing left to mend."""
        self.assertEqual(self.setting(), ("REG_SZ", windows_path(self.copy)))
        shown = colours(self.copy)
        self.assertEqual((len(shown[0]), len(shown)), screen)
        with open(self.copy + ".source", "rb") as f:
            self.assertEqual(f.read().decode("latin-1"), windows_path(self.photo))
        with open(self.photo, "rb") as f:
            self.assertEqual(f.read(), self.photo_bytes, "the photo was changed")
        status, said = self.settings("--check")
        self.assertEqual(status, 0, said)

    def assert_dials_at(self, x, y, folder):
        """The copy shows the month and weekday pictures of that folder at their places."""
        pitch = e2e_wine.DIAL
        for k, name in ((0, "tuki.bmp"), (2, "yobi.bmp")):
            share = share_of_dial(self.copy, os.path.join(folder, name), x + k * pitch, y)
            self.assertGreater(share, 0.9, f"{name} at {x + k * pitch}, {y}")


class Options(CSettingsRun):
    # The options, the exit status, words that the answer must have, and what the user's files
    # and setting must be afterwards.
    CASES = [
        (["--check"], 1, ["picture: JPEG, 1600 x 900",
                          "problem: the wallpaper is a JPEG picture",
                          "run calendar-dials-settings --convert",
                          "fitting fill (WallpaperStyle 10)"], "unchanged"),
        (["--bogus"], 2, ["unknown argument --bogus", "Usage: calendar-dials-settings"],
         "unchanged"),
        (["--check", "--convert"], 2, ["--check goes alone"], "unchanged"),
        (["--margin", "5"], 2, ["--margin goes with --corner"], "unchanged"),
        (["--dial-set", "grey"], 2, ["--dial-set takes light or dark"], "unchanged"),
        (["--version"], 0, ["calendar-dials-settings "], "unchanged"),
        (["--help"], 0, ["--convert", "--check", "opens the settings window",
                         r"%LOCALAPPDATA%\Calendar Dials"], "unchanged"),
        (["--convert", "--no-blend"], 0, ["convert: wrote", "the desktop's setting now names",
                                          "verdict: a run now stamps the dials"], "at origin"),
        # The program folder's pictures are no set's, and stay as they are.
        (["--fix"], 0, ["convert: wrote", "are your own, not a set's",
                        "verdict: a run now stamps the dials"], "at origin"),
        (["--convert", "--dial-set", "light"], 0, ["blend: the light dial pictures"], "blended"),
        (["--convert", "--corner", "bottom-right", "--no-blend"], 0,
         ["corner: ", "puts the dials at"], "bottom-right"),
        (["--convert", "--dial-set", "dark", "--no-blend"], 0,
         ["dial set: the dark dial pictures are now in"], "dark"),
    ]

    def test_each_option_answers_with_its_exit_status_and_makes_its_change(self):
        screen = self.screen()
        for options, status, words, after in self.CASES:
            with self.subTest(options=options):
                self.reset()
                got, said = self.settings(*options)
                self.assertEqual(got, status, said)
                for word in words:
                    self.assertIn(word, said)
                if after == "unchanged":
                    self.assertEqual(self.setting(), ("REG_SZ", windows_path(self.photo)))
                    self.assertFalse(os.path.exists(self.copy))
                    self.assertFalse(os.path.exists(self.settings_folder))
                    continue
                self.assert_copy_shown(screen)
                if after == "at origin":
                    self.assert_dials_at(e2e_wine.ORIGIN_X, e2e_wine.ORIGIN_Y, self.program)
                elif after == "bottom-right":
                    x = screen[0] - MARGIN - 3 * e2e_wine.DIAL
                    y = screen[1] - MARGIN - e2e_wine.DIAL
                    self.assertIn(f"puts the dials at {x}, {y}", said)
                    with open(os.path.join(self.settings_folder, "dialset.def"), "rb") as f:
                        self.assertEqual(f.read().split(), [str(x).encode(), str(y).encode()])
                    self.assert_dials_at(x, y, self.program)
                elif after == "dark":
                    dark = os.path.join(DIAL_SETS, "dark")
                    for name in os.listdir(dark):
                        if name.endswith(".bmp"):
                            with open(os.path.join(dark, name), "rb") as a, \
                                    open(os.path.join(self.settings_folder, name), "rb") as b:
                                self.assertEqual(a.read(), b.read(), name)
                    self.assert_dials_at(e2e_wine.ORIGIN_X, e2e_wine.ORIGIN_Y, dark)
                elif after == "blended":
                    # The light set laid onto the copy in the user's folder, which the copy
                    # shows; not the set's own pictures, whose tiles would show.
                    self.assert_dials_at(e2e_wine.ORIGIN_X, e2e_wine.ORIGIN_Y,
                                         self.settings_folder)
                    light = os.path.join(DIAL_SETS, "light", "tuki.bmp")
                    self.assertLess(share_of_dial(self.copy, light, e2e_wine.ORIGIN_X,
                                                  e2e_wine.ORIGIN_Y), 0.9)

    def test_a_placement_of_the_users_own_is_written_again(self):
        # The run holds the placement that it reads without sharing: the user's own, once there
        # is one, must still take the next corner.
        self.assertEqual(self.settings("--convert", "--corner", "bottom-left")[0], 0)
        screen = self.screen()
        status, said = self.settings("--corner", "top-right", "--margin", "20", "--no-blend")
        self.assertEqual(status, 0, said)
        x = screen[0] - 20 - 3 * e2e_wine.DIAL
        self.assertIn(f"puts the dials at {x}, 20", said)
        self.assert_dials_at(x, 20, self.program)

    def test_the_monitor_is_chosen_by_its_device_name(self):
        # The check names the monitors as the system does; a choice is kept in the user's
        # folder, and one whose monitor is gone is a problem that names the one there now.
        status, said = self.settings("--check")
        found = re.search(r"^output: (.+), (\d+) x (\d+), primary\r?$", said, re.MULTILINE)
        self.assertIsNotNone(found, said)
        name = found.group(1)
        self.assertTrue(name.startswith("\\\\.\\DISPLAY"), name)
        self.assertEqual((int(found.group(2)), int(found.group(3))), self.screen())

        status, said = self.settings("--output", "NOPE")
        self.assertEqual(status, 1, said)
        self.assertIn(f"the session has no output NOPE; its outputs are {name}", said)
        self.assertFalse(os.path.exists(self.settings_folder))

        status, said = self.settings("--output", name, "--convert", "--no-blend")
        self.assertEqual(status, 0, said)
        self.assertIn(f"puts the dials onto the picture of {name}", said)
        with open(os.path.join(self.settings_folder, "output.txt"), "rb") as f:
            self.assertEqual(f.read().decode("latin-1"), name + "\n")
        self.assert_copy_shown(self.screen())

        with open(os.path.join(self.settings_folder, "output.txt"), "w") as f:
            f.write("\\\\.\\DISPLAY9\n")
        status, said = self.settings("--check")
        self.assertEqual(status, 1, said)
        self.assertIn("the output \\\\.\\DISPLAY9 that the dials were put on is not there now", said)
        self.assertIn(f"run calendar-dials-settings --output {name} to keep them there", said)

    def test_a_picture_past_the_bound_is_named_and_never_decoded(self):
        # Its header tells the size, which is checked before the system's decoder reads a pixel.
        from PIL import Image
        large = os.path.join(self.pictures, "panorama.jpg")
        Image.new("RGB", (16385, 8), (30, 90, 150)).save(large)
        self.set_setting(windows_path(large), "REG_SZ")
        status, said = self.settings("--check")
        self.assertEqual(status, 1, said)
        self.assertIn("larger than the 16384 pixels a side", said)
        status, said = self.settings("--convert")
        self.assertEqual(status, 1, said)
        self.assertIn("converts pictures of up to 16384 pixels a side", said)
        self.assertFalse(os.path.exists(os.path.join(self.root, "local", FOLDER)))
        self.assertEqual(self.setting(), ("REG_SZ", windows_path(large)))

    def reset(self):
        shutil.rmtree(os.path.join(self.root, "roaming"), ignore_errors=True)
        shutil.rmtree(os.path.join(self.root, "local"), ignore_errors=True)
        self.set_setting(windows_path(self.photo), "REG_SZ")


class Language(CSettingsRun):
    """The answers in the user's display language, from the build's catalogues in locale\\
    beside the program, as Python's own reader of those catalogues translates the same texts;
    and the dial set of that language chosen for the user, which --language changes."""

    def setUp(self):
        super().setUp()
        shutil.copytree(LOCALE, os.path.join(self.program, "locale"))
        for name in os.listdir(DIAL_SETS):
            if not os.path.exists(os.path.join(self.program, "dial-sets", name)):
                shutil.copytree(os.path.join(DIAL_SETS, name),
                                os.path.join(self.program, "dial-sets", name))

    def catalogue_file(self, language):
        return os.path.join(self.program, "locale", language, "LC_MESSAGES", "calendar-dials.mo")

    def translations(self, language):
        return translations(language)

    # The environment, the ANSI code page of that language under Wine, and the catalogue.
    LANGUAGES = [
        (in_language("de_DE.UTF-8"), "cp1252", "de"),
        (in_language("ja_JP.UTF-8"), "cp932", "ja"),
        (in_language("C"), "cp1252", None),
        (in_language("en_US.UTF-8"), "cp1252", None),
    ]

    def test_the_check_speaks_the_display_language(self):
        for language, codec, code in self.LANGUAGES:
            with self.subTest(language=language["LANG"]):
                # Without the locale Wine's display language is English, which is what the
                # English cases want anyway.
                if code is not None and not locale_installed(language["LANG"]):
                    self.skipTest(f"the {language['LANG']} locale is not installed")
                status, said = self.settings("--check", language=language, codec=codec)
                self.assertEqual(status, 1, said)
                lines = said.splitlines()
                if code is None:
                    self.assertIn("problem: the wallpaper is a JPEG picture", said)
                    self.assertTrue(any(line.startswith("verdict: ") for line in lines), said)
                    continue
                t = self.translations(code)
                problem, verdict = t.gettext("problem: "), t.gettext("verdict")
                self.assertNotEqual(problem, "problem: ")
                self.assertTrue(any(line.startswith(problem + t.gettext("the wallpaper is a "))
                                    for line in lines), said)
                self.assertTrue(any(line.startswith(verdict + t.gettext(": ")) for line in lines),
                                said)
                self.assertNotIn("problem: ", said)
                self.assertNotIn("verdict: ", said)

    def test_a_missing_translation_shows_english_and_a_broken_catalogue_none(self):
        # A French catalogue that translates one text only: that text is French, the others
        # are English, never a key.
        with tempfile.TemporaryDirectory() as scratch:
            po = os.path.join(scratch, "fr.po")
            with open(po, "w", encoding="utf-8") as f:
                f.write('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                        'msgid "verdict"\nmsgstr "verdict (fr)"\n')
            subprocess.run(["msgfmt", "-o", self.catalogue_file("fr"), po], check=True)
        # Wine takes LC_ALL as the display language even where the system lacks the locale.
        status, said = self.settings("--check", language=in_language("C", "fr_FR.UTF-8"))
        self.assertEqual(status, 1, said)
        self.assertIn("verdict (fr): ", said)
        self.assertIn("problem: the wallpaper is a JPEG picture", said)
        # A German catalogue cut short, and one whose table points past its end, are not read.
        german = self.catalogue_file("de")
        with open(german, "rb") as f:
            whole = f.read()
        hostile = bytearray(whole)
        hostile[16:20] = (len(whole) + 8).to_bytes(4, "little")
        for broken in (whole[:len(whole) // 2], bytes(hostile)):
            with open(german, "wb") as f:
                f.write(broken)
            status, said = self.settings("--check", language=in_language("C", "de_DE.UTF-8"))
            self.assertEqual(status, 1, said)
            self.assertIn("problem: the wallpaper is a JPEG picture", said)

    def test_the_dial_set_of_the_display_language_is_chosen_and_language_changes_it(self):
        if not locale_installed("de_DE.UTF-8"):
            self.skipTest("the de_DE.UTF-8 locale is not installed")
        german = in_language("de_DE.UTF-8")
        t = self.translations("de")
        status, said = self.settings("--convert", "--dial-set", "light", language=german)
        self.assertEqual(status, 0, said)
        self.assertIn(t.gettext("dial set: ") + "light-de" + t.gettext(", in the language of ") +
                      "de-DE", said)
        with open(os.path.join(self.settings_folder, "dial-set.txt"), "rb") as f:
            self.assertIn(b"light-de", f.read())
        self.assert_dials_at(e2e_wine.ORIGIN_X, e2e_wine.ORIGIN_Y, self.settings_folder)
        # --language names another; the next change keeps the user's choice.
        status, said = self.settings("--dial-set", "dark", "--language", "fr", language=german)
        self.assertEqual(status, 0, said)
        with open(os.path.join(self.settings_folder, "dial-set.txt"), "rb") as f:
            self.assertIn(b"dark-fr", f.read())
        status, said = self.settings("--dial-set", "light", language=german)
        self.assertEqual(status, 0, said)
        with open(os.path.join(self.settings_folder, "dial-set.txt"), "rb") as f:
            self.assertIn(b"light-fr", f.read())


def locale_installed(name):
    """Whether the system has that locale, without which Wine takes LANG for English."""
    wanted = name.lower().replace("utf-8", "utf8")
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return wanted in (entry.lower() for entry in listed)


class CDisplay:
    """An X server of its own for Wine's windows, on a free display."""

    def __init__(self, root):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def run(self, *command):
        return subprocess.run(command, env=self.env(), capture_output=True, timeout=60)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)


def wait_for(what, test, timeout=120):
    deadline = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {timeout} s for {what}")
        time.sleep(0.25)


def end_prefix(prefix):
    """Stops the prefix's server and removes the prefix with the folder where the server kept
    its socket, as scripts/wine_prefix.sh does."""
    if not os.path.isdir(prefix):
        return
    status = os.stat(prefix)
    server = "server-%x-%x" % (status.st_dev, status.st_ino)
    env = dict(os.environ, WINEPREFIX=prefix)
    for option in ("-k", "-w"):
        subprocess.run(["wineserver", option], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
    temporary = os.environ.get("TMPDIR", "/tmp")
    for name in os.listdir(temporary):
        folder = os.path.join(temporary, name, server)
        if name.startswith("wine-") and os.path.isdir(folder):
            shutil.rmtree(folder, ignore_errors=True)
            try:
                os.rmdir(os.path.dirname(folder))
            except OSError:
                pass
    shutil.rmtree(prefix, ignore_errors=True)


def restore_environment(name, value):
    if value is None:
        os.environ.pop(name, None)
    else:
        os.environ[name] = value


def use_prefix_on_display(test, scratch):
    """For the test's length, a Wine prefix of its own in `scratch`, made on an X display of its
    own (test.display): Wine's desktop belongs to the display of the prefix's first process."""
    test.display = CDisplay(scratch)
    test.addCleanup(test.display.close)
    prefix = os.path.join(scratch, "prefix")
    os.makedirs(prefix)
    for name, value in (("WINEPREFIX", prefix), ("DISPLAY", test.display.name)):
        test.addCleanup(restore_environment, name, os.environ.get(name))
        os.environ[name] = value
    test.addCleanup(end_prefix, prefix)
    subprocess.run(["wineboot", "--init"], env=e2e_wine.wine_environment(),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, check=True)


class Window(CSettingsRun):
    """On a prefix of its own, made on the X display: Wine's desktop belongs to the display of
    the prefix's first process, and the shared prefix's was made without one."""

    def setUp(self):
        for tool in ("Xvfb", "xdotool", "xclip", "import", "wineboot", "wineserver"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed")
        scratch = tempfile.mkdtemp(prefix="dials-window-", dir=ARGS().work_root)
        self.addCleanup(shutil.rmtree, scratch, True)
        use_prefix_on_display(self, scratch)
        super().setUp()

    def activate(self, window):
        """A click into the verdict box, at its place in the window's layout at 96 dots an inch
        (Xvfb's): without a window manager, Wine takes keys only into a window that a click
        activated."""
        self.display.run("xdotool", "mousemove", "--window", window, "300", "150", "click", "1")

    def press(self, window, *keys):
        self.activate(window)
        self.display.run("xdotool", "key", "--clearmodifiers", *keys)

    def verdict(self, window, codec="latin-1"):
        """What the verdict box shows, as the user copies it: a click into it, Ctrl+A and
        Ctrl+C."""
        # An empty clipboard first; xclip stays to serve it until another client takes it or the
        # display ends, so its output goes nowhere.
        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"],
                       env=self.display.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        self.press(window, "ctrl+a", "ctrl+c")
        copied = self.display.run("xclip", "-selection", "clipboard", "-o").stdout
        try:
            return copied.decode(codec)
        except UnicodeDecodeError:
            # Once on two busy cores the German verdict came over in Wine's ANSI code page
            # rather than UTF-8 (an "ä" as the byte 0xe4). The callers wait for what they need
            # and read it again.
            return ""

    def screenshot(self, name):
        path = os.path.join(SCREENSHOTS, name)
        self.display.run("import", "-window", "root", path)
        self.assertTrue(os.path.exists(path), path)
        return path

    def red_frame(self, path):
        """The box around the pure red pixels of the screenshot: the preview's frame around the
        dials."""
        from PIL import Image
        with Image.open(path) as shot:
            rgb = shot.convert("RGB")
            red = [(x, y) for y in range(rgb.height) for x in range(rgb.width)
                   if rgb.getpixel((x, y)) == (255, 0, 0)]
        if not red:
            return None
        xs, ys = [p[0] for p in red], [p[1] for p in red]
        return min(xs), min(ys), max(xs), max(ys)

    def test_the_verdict_names_the_jpeg_and_the_mend_makes_the_copy(self):
        exe = os.path.join(self.program, "calendar-dials-settings.exe")
        # On the real clock: the window waits for X events with timeouts, which a faked monotonic
        # clock upsets, and the dials checked here are those of every date.
        env = e2e_wine.wine_environment(ENGLISH)
        window_process = subprocess.Popen([ARGS().wine, exe], env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: window_process.poll() is None and window_process.kill())
        window = wait_for("the window", lambda: self.display.run(
            "xdotool", "search", "--name", TITLE).stdout.decode().split())[0]

        before = wait_for("the verdict", lambda: "verdict:" in (v := self.verdict(window)) and v)
        self.assertIn("problem: the wallpaper is a JPEG picture", before)
        self.assertIn("calendar-dials-settings --convert", before)
        self.screenshot("settings-before.png")
        self.assertEqual(self.setting(), ("REG_SZ", windows_path(self.photo)))

        self.press(window, "alt+a")
        try:
            after = wait_for("the mends", lambda: "done:" in (v := self.verdict(window)) and v,
                             timeout=60)
        finally:
            # What the screen showed at the end of the wait, for a wait that failed too.
            shot = self.screenshot("settings-after.png")
        self.assertIn("done: the check finds no problem", after)
        self.assertIn("convert: wrote", after)
        self.assert_copy_shown((1280, 800))
        # The program folder's pictures, which are no set's and so stay as they are.
        self.assert_dials_at(e2e_wine.ORIGIN_X, e2e_wine.ORIGIN_Y, self.program)
        # The preview frames the dials whole: three dials wide, one high, as they stand on the
        # screen-sized copy.
        frame = self.red_frame(shot)
        self.assertIsNotNone(frame, "the preview shows no frame around the dials")
        width, height = frame[2] - frame[0] + 1, frame[3] - frame[1] + 1
        self.assertAlmostEqual(width / height, 3, delta=0.5)

        # The bottom-right corner and the dark set, chosen in their lists by their access keys
        # and the arrow keys, and applied: the placement and the pictures change, and so do
        # the copy and the preview's frame.
        self.press(window, "alt+c", "Down", "Down", "Down", "Down", "alt+d", "Down", "Down",
                   "alt+p")
        moved = wait_for("the change", lambda: "done:" in (v := self.verdict(window)) and v,
                         timeout=60)
        self.assertIn("done: the check finds no problem", moved)
        shot = self.screenshot("settings-moved.png")
        x, y = 1280 - MARGIN - 3 * e2e_wine.DIAL, 800 - MARGIN - e2e_wine.DIAL
        self.assertIn(f"puts the dials at {x}, {y}", moved)
        self.assertIn("the dark dial pictures", moved)
        self.assert_dials_at(x, y, self.settings_folder)
        with open(os.path.join(self.settings_folder, "dial-set.txt"), "rb") as f:
            self.assertIn(b"dark", f.read())
        now = self.red_frame(shot)
        self.assertIsNotNone(now, "the preview shows no frame around the dials")
        self.assertGreater(now[0], frame[2], "the frame did not move right")
        self.assertGreater(now[1], frame[3], "the frame did not move down")

        self.press(window, "alt+F4")
        wait_for("the window to close", lambda: window_process.poll() is not None, timeout=60)


    def test_the_window_speaks_the_display_language(self):
        """In German: the title, the verdict, and the access keys that the German labels mark,
        which choose the dark set, German as the display language is."""
        if not locale_installed("de_DE.UTF-8"):
            self.skipTest("the de_DE.UTF-8 locale is not installed")
        shutil.copytree(LOCALE, os.path.join(self.program, "locale"))
        for name in ("light-de", "dark-de"):
            shutil.copytree(os.path.join(DIAL_SETS, name),
                            os.path.join(self.program, "dial-sets", name))
        t = translations("de")
        title = t.gettext("Calendar Dials settings")
        self.assertNotEqual(title, TITLE)
        exe = os.path.join(self.program, "calendar-dials-settings.exe")
        env = e2e_wine.wine_environment(in_language("de_DE.UTF-8"))
        window_process = subprocess.Popen([ARGS().wine, exe], env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: window_process.poll() is None and window_process.kill())
        window = wait_for("the German window", lambda: self.display.run(
            "xdotool", "search", "--name", title).stdout.decode().split())[0]
        self.assertEqual(self.display.run("xdotool", "search", "--name", TITLE).stdout, b"")

        verdict = t.gettext("verdict") + t.gettext(": ")
        before = wait_for("the verdict",
                          lambda: verdict in (v := self.verdict(window, "utf-8")) and v)
        self.assertIn(t.gettext("problem: ") + t.gettext("the wallpaper is a "), before)
        self.assertNotIn("verdict: ", before)
        self.screenshot("settings-german.png")

        def key(text):
            marked = re.search(r"&([^&])", t.gettext(text))
            self.assertIsNotNone(marked, text)
            return "alt+" + marked.group(1).lower()

        # The German keys: Mend all, then the dial set's list by its label's key, the dark set
        # in it, and Apply: the set chosen is the German dark one.
        done = t.gettext("done: the check finds no problem")
        self.press(window, key("Mend &all"))
        wait_for("the mends", lambda: done in self.verdict(window, "utf-8"), timeout=60)
        self.press(window, key("&Dial set:"), "Down", "Down", key("A&pply"))
        after = wait_for("the change", lambda: done in (v := self.verdict(window, "utf-8")) and v,
                         timeout=60)
        self.assertIn("dark-de", after)
        with open(os.path.join(self.settings_folder, "dial-set.txt"), "rb") as f:
            self.assertIn(b"dark-de", f.read())
        self.screenshot("settings-german-after.png")
        self.press(window, "alt+F4")
        wait_for("the window to close", lambda: window_process.poll() is not None, timeout=60)


def translations(language):
    """The build's catalogue of that language, as Python's own reader reads it."""
    with open(os.path.join(LOCALE, language, "LC_MESSAGES", "calendar-dials.mo"), "rb") as f:
        return gettext.GNUTranslations(f)


def ARGS():
    return e2e_wine.ARGS


def main():
    global SETTINGS, DIAL_SETS, SCREENSHOTS
    import argparse
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--settings", required=True, help="calendar-dials-settings.exe")
    parser.add_argument("--dial-sets", required=True, help="the build's dial-sets folder")
    parser.add_argument("--locale", required=True, help="the build's locale folder of catalogues")
    parser.add_argument("--screenshots", default=tempfile.gettempdir())
    mine, rest = parser.parse_known_args()
    global LOCALE
    SETTINGS, DIAL_SETS, SCREENSHOTS = mine.settings, mine.dial_sets, mine.screenshots
    LOCALE = mine.locale
    os.makedirs(SCREENSHOTS, exist_ok=True)
    sys.argv = [sys.argv[0]] + rest
    e2e_wine.main()


if __name__ == "__main__":
    main()

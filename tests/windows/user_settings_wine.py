#!/usr/bin/env python3
"""The Windows executable under Wine with a user's own companion files: the placement file and
the dial pictures in "Calendar Dials" in the user's roaming application data folder, each taken
from there when it is there and from the program folder otherwise; and a run that finds the
placement file held by another run, which waits for it.

The user's application data folder is the one that the user's profile names in the registry
(HKCU ...\\Explorer\\User Shell Folders, AppData), where Windows keeps it for each user and
where the shell reads it. A Wine prefix has one user, so each test points that value at a
folder of its own, as another user's profile would, and puts it back afterwards.

    user_settings_wine.py --exe ... (the options of e2e_wine.py)"""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_wine  # noqa: E402
from e2e_wine import (CWineRun, DEFAULT_DATE, DIAL_FILES, wine,  # noqa: E402
                      windows_path, write_bmp)

SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
USER_FOLDER_NAME = "Calendar Dials"


def user_dial_pixel(index, x, y):
    """The user's own pictures: another gradient and other blue levels than the program
    folder's, so that a dial taken from the wrong folder shows."""
    r, g, b = 200 - 2 * x, 30 + y, 60 + 25 * index
    return (r << 16) | (g << 8) | b


def shell_folder(name):
    result = wine(["reg", "query", SHELL_FOLDERS, "/v", name], check=False)
    for line in result.stdout.decode("latin-1").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2]
    return None


def set_shell_folder(name, value, extra_env=None):
    wine(["reg", "add", SHELL_FOLDERS, "/v", name, "/t", "REG_EXPAND_SZ", "/d", value, "/f"],
         extra_env)


class CUserRun(CWineRun):
    """A program folder as in e2e_wine.py, and an application data folder of this test's own
    that the user's profile names."""

    def setUp(self):
        super().setUp()
        before = shell_folder("AppData")
        self.assertIsNotNone(before, "the prefix's profile names no AppData folder")
        self.addCleanup(set_shell_folder, "AppData", before)
        self.use_application_data(os.path.join(self.root, "appdata"))

    def use_application_data(self, folder, extra_env=None):
        set_shell_folder("AppData", windows_path(folder), extra_env)
        self.user = os.path.join(folder, USER_FOLDER_NAME)

    def put_user_files(self, placement=None, dials=()):
        """A fresh user folder with the given placement file content and own dial pictures."""
        shutil.rmtree(self.user, ignore_errors=True)
        os.makedirs(self.user)
        if placement is not None:
            with open(os.path.join(self.user, "dialset.def"), "wb") as f:
                f.write(placement)
        for name in dials:
            index = DIAL_FILES.index(name)
            # The pitch that e2e_wine.main() took from the geometry tool.
            size = e2e_wine.DIAL
            rows = [[user_dial_pixel(index, x, y) for x in range(size)] for y in range(size)]
            write_bmp(os.path.join(self.user, name), rows, 24)

    def merged_folder(self):
        """The program folder with the user's files laid over it: what the run must use."""
        merged = os.path.join(self.root, "merged")
        shutil.rmtree(merged, ignore_errors=True)
        shutil.copytree(self.program, merged)
        if os.path.isdir(self.user):
            for name in os.listdir(self.user):
                shutil.copy(os.path.join(self.user, name), merged)
        return merged

    def keep_original(self):
        original = os.path.join(self.root, "original.bmp")
        shutil.copy(self.wallpaper, original)
        return original

    def listing(self, folder):
        """The files of a folder with their content; None without the folder."""
        if not os.path.isdir(folder):
            return None
        content = {}
        for name in sorted(os.listdir(folder)):
            if os.path.isfile(os.path.join(folder, name)):
                with open(os.path.join(folder, name), "rb") as f:
                    content[name] = f.read()
        return content

    def assert_stamps_from(self, source, **run):
        """Runs the program folder's executable, which must stamp with the files of `source`
        and leave both folders of companion files as they were."""
        original = self.keep_original()
        expected = self.expected_picture(original, DEFAULT_DATE, source)
        folders = (self.listing(self.program), self.listing(self.user))
        self.run_dials(**run)
        self.assert_same_pixels(self.wallpaper, expected)
        self.assertEqual(self.setting()[0], "REG_SZ", "the wallpaper was not applied again")
        self.assertEqual((self.listing(self.program), self.listing(self.user)), folders)


class UserFiles(CUserRun):
    def test_each_file_comes_from_the_users_folder_when_it_is_there(self):
        placement = b"150\r\n61\r\n"
        # What the user's folder holds: no folder at all, or the placement file's content (None
        # for none) and the names of the user's own dial pictures.
        cases = [
            ("no user folder", None),
            ("an empty user folder", (None, ())),
            ("the user's placement file", (placement, ())),
            ("a mixed set", (placement, ("tuki.bmp", "hi31.bmp"))),
            ("dial pictures without a placement file", (None, ("yobi.bmp",))),
            ("the whole set", (placement, DIAL_FILES)),
        ]
        for what, files in cases:
            with self.subTest(what):
                shutil.rmtree(os.path.dirname(self.user), ignore_errors=True)
                if files is not None:
                    self.put_user_files(*files)
                self.use_wallpaper("wall.bmp")
                self.assert_stamps_from(self.merged_folder())

    def test_a_users_file_that_is_there_but_cannot_be_read_abandons_the_run(self):
        # The program folder has every file: a run that passed over the user's would complete.
        cases = [
            ("the placement file is a folder", "dialset.def", None),
            ("a dial picture is a folder", "yobi.bmp", None),
            ("another program holds a dial picture", "tuki.bmp", "exclusive"),
        ]
        for what, name, held in cases:
            with self.subTest(what):
                # A fresh wallpaper and setting: a run that stamped the last one would write
                # its bytes again.
                self.use_wallpaper("wall.bmp")
                self.put_user_files(b"150\r\n61\r\n", DIAL_FILES)
                path = os.path.join(self.user, name)
                if held:
                    self.assert_run_writes_nothing(holding=(held, path))
                else:
                    os.remove(path)
                    os.makedirs(path)
                    self.assert_run_writes_nothing()

    def test_user_folders_that_the_code_page_spells_with_two_bytes_or_not_at_all(self):
        # U+8868 is 0x95 0x5C in code page 932; U+0416 is in no code page of a Western locale,
        # so only the folder's short name reaches it.
        cases = [("code page 932", "\u8868", {"LC_ALL": "ja_JP.UTF-8"}),
                 ("a character the code page lacks", "\u0416", {"LC_ALL": "C.UTF-8"})]
        for what, name, env in cases:
            with self.subTest(what):
                self.use_application_data(os.path.join(self.root, name), env)
                self.put_user_files(b"150\r\n61\r\n", ("yobi.bmp",))
                self.use_wallpaper("wall.bmp")
                self.assert_stamps_from(self.merged_folder(), extra_env=env)


class HeldPlacement(CUserRun):
    def test_a_run_waits_for_the_held_placement_file_and_stamps_after_its_release(self):
        # The holder lets go after three seconds, and reports a run that ended before that.
        # Wine's waits with a timeout go wrong when libfaketime fakes the monotonic clock too:
        # only the calendar is faked here.
        self.put_user_files(b"150\r\n61\r\n")
        self.assert_stamps_from(self.merged_folder(),
                                holding=("exclusive:3000", os.path.join(self.user, "dialset.def")),
                                extra_env={"FAKETIME_DONT_FAKE_MONOTONIC": "1"})


def main():
    e2e_wine.main()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Checks the Windows Installer package: its tables with msiinfo, and under Wine, in the Wine
prefix that WINEPREFIX names (a throwaway one), a silent per-user install, a run of what the
logon entry names that must stamp the wallpaper, an upgrade to a later version over the user's
own placement and dial pictures, and an uninstall that leaves nothing of ours and the
wallpaper as it was; then the same for the whole machine (ALLUSERS=1); and two users of one
machine install, each with a placement of their own, through an upgrade and an uninstall.

    msi_wine.py --msi PACKAGE --later-msi PACKAGE_OF_A_LATER_VERSION --faketime-library LIB

The stamped wallpaper is judged by tests/check_stamped.py against the dial pictures and the
placement file that the installed program folder holds at the time of the run."""

import argparse
import ntpath
import re
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import e2e_wine  # noqa: E402
from e2e_wine import KEY, run_captured, wine, windows_path  # noqa: E402

ARGS = None
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
NAME = "Calendar Dials"
DIAL_FILES = ["tuki.bmp", "hi28.bmp", "hi29.bmp", "hi30.bmp", "hi31.bmp", "yobi.bmp"]
PNG_FILES = [name.replace(".bmp", ".png") for name in DIAL_FILES]
PROGRAM_FILES = ["calendar-dials.exe", "calendar-dials-task.exe", "calendar-dials-settings.exe",
                 "dialset.def"] + DIAL_FILES
def listed_words(path):
    """The words of each line of a list of the source tree, comments left out."""
    with open(os.path.join(REPO, path), encoding="utf-8") as f:
        return [words for line in f if (words := line.split("#", 1)[0].split())]


# Every language's light and dark sets, as data/dials/languages.txt lists them, and the
# settings' catalogue of each language of po/LINGUAS.
DIAL_SETS = [name for words in listed_words("data/dials/languages.txt") for name in words[:2]]
DIAL_SET_FILES = [f"dial-sets/{s}/{name}" for s in DIAL_SETS for name in DIAL_FILES + PNG_FILES]
CATALOGUES = [f"locale/{language}/LC_MESSAGES/calendar-dials.mo"
              for words in listed_words("po/LINGUAS") for language in words]
# The Start menu entry of the settings window.
SHORTCUT = "Calendar Dials settings.lnk"
# 2026-12-31, a Thursday: December's and the last day's hands end straight up.
# The instant of every run; the checker asks the geometry tool where that date puts the hands.
WHEN = "2026-12-31 12:00:00"
NEVER_OVERWRITE, PERMANENT = 0x80, 0x10


def msiinfo(*args):
    return subprocess.run(["msiinfo", *args], check=True, capture_output=True,
                          text=True).stdout


def table(package, name):
    """The rows of a table, each a dict by column name."""
    lines = msiinfo("export", package, name).splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t") + [""] * len(columns))) for line in lines[3:]]


def prefix_path(windows):
    """The Linux path of a C: path of the Wine prefix."""
    drive, rest = ntpath.splitdrive(windows)
    assert drive.upper() == "C:", windows
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *rest.strip("\\").split("\\"))


def registry_value(key, name):
    """A value's text, or None without it; reg separates name, type and text by four spaces,
    and names may hold single ones."""
    result = wine(["reg", "query", key, "/v", name], check=False)
    if result.returncode != 0:
        return None
    for line in result.stdout.decode("latin-1").splitlines():
        match = re.match(r"\s*(.+?) {4}(REG_\w+)(?: {4}(.*))?$", line)
        if match and match.group(1) == name:
            return match.group(3) or ""
    return None


def windows_folder(variable):
    """A folder of the Wine prefix's Windows by its environment variable, as a C: path."""
    result = wine(["cmd", "/c", "echo", f"%{variable}%"])
    return result.stdout.decode("latin-1").strip()


class PackageTables(unittest.TestCase):
    def test_the_user_placement_is_never_overwritten_and_the_program_is(self):
        components = {row["Component"]: row for row in table(ARGS.msi, "Component")}
        # The companion files beside the program, not the dial sets to choose from.
        placement = {row["Component_"] for row in table(ARGS.msi, "File")
                     if row["FileName"] in ["dialset.def"] + DIAL_FILES
                     and components[row["Component_"]]["Directory_"] == "INSTALLDIR"}
        self.assertEqual(len(placement), 7, "one component for each placement file")
        for component, row in components.items():
            attributes = int(row["Attributes"])
            with self.subTest(component=component):
                self.assertFalse(attributes & PERMANENT, "an uninstall must remove it")
                self.assertTrue(attributes & 0x100, "a 64-bit component")
                self.assertEqual(bool(attributes & NEVER_OVERWRITE), component in placement)

    def test_files_and_the_logon_entry(self):
        names = sorted(row["FileName"] for row in table(ARGS.msi, "File"))
        self.assertEqual(names, sorted(PROGRAM_FILES + (DIAL_FILES + PNG_FILES) * len(DIAL_SETS) +
                                       ["calendar-dials.mo"] * len(CATALOGUES)))
        registry = table(ARGS.msi, "Registry")
        self.assertIn(("-1", RUN_KEY, NAME, '"[INSTALLDIR]calendar-dials.exe"'),
                      [(r["Root"], r["Key"], r["Name"], r["Value"]) for r in registry])

    def test_the_start_menu_entry_opens_the_settings_window(self):
        shortcuts = [(r["Directory_"], r["Name"], r["Target"], r["Arguments"])
                     for r in table(ARGS.msi, "Shortcut")]
        self.assertEqual(shortcuts, [("ProgramMenuFolder", SHORTCUT[:-4],
                                      "[INSTALLDIR]calendar-dials-settings.exe", "")])

    def test_upgrades_replace_earlier_versions_after_installing(self):
        properties = {row["Property"]: row["Value"] for row in table(ARGS.msi, "Property")}
        later = {row["Property"]: row["Value"] for row in table(ARGS.later_msi, "Property")}
        self.assertEqual(properties["UpgradeCode"], later["UpgradeCode"])
        self.assertNotEqual(properties["ProductCode"], later["ProductCode"])
        self.assertNotIn("ALLUSERS", properties, "per-user unless the command line says")
        sequence = {row["Action"]: int(row["Sequence"])
                    for row in table(ARGS.msi, "InstallExecuteSequence")}
        self.assertGreater(sequence["RemoveExistingProducts"], sequence["InstallFinalize"])
        conditions = {row["Action"]: row["Condition"]
                      for row in table(ARGS.msi, "InstallExecuteSequence")}
        for action in ["RemoveUserTask", "RemoveMachineTask"]:
            self.assertTrue(sequence["InstallInitialize"] < sequence[action] < sequence["RemoveFiles"])
            # Only when the program goes, not when an upgrade removes the version before it.
            self.assertIn("$Program=2", conditions[action])
        for action in ["RegisterUserTask", "RegisterMachineTask"]:
            self.assertTrue(sequence["InstallFiles"] < sequence[action] < sequence["InstallFinalize"])
        self.assertLess(sequence["ProgramFolderForTheMachine"], sequence["CostFinalize"])


class WineInstall(unittest.TestCase):
    """Installs, runs, upgrades and uninstalls in the one Wine prefix, for one user or for the
    machine."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dials-msi-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.wallpaper = os.path.join(self.root, "wallpaper.bmp")
        self.original = os.path.join(REPO, "data", "sample-wallpaper.bmp")
        shutil.copy(self.original, self.wallpaper)
        wine(["reg", "add", KEY, "/v", "Wallpaper", "/t", "REG_SZ", "/d",
              windows_path(self.wallpaper), "/f"])
        self.tasks = prefix_path(windows_folder("SystemRoot") + r"\system32\tasks")
        # On Windows the Task Scheduler service is always running. Wine starts it on the
        # first use, which fails inside msiexec with the service database locked.
        if "RUNNING" not in wine(["sc", "query", "schedule"]).stdout.decode("latin-1"):
            wine(["net", "start", "schedule"])
        # A failed test leaves no product behind for the next.
        for package in (ARGS.later_msi, ARGS.msi):
            self.addCleanup(run_captured, [ARGS.wine, "msiexec", "/x", windows_path(package), "/qn"])

    def msiexec(self, *args):
        result = run_captured([ARGS.wine, "msiexec", *args, "/qn"])
        self.assertEqual(result.returncode, 0, f"msiexec {' '.join(args)}: {result.stderr!r}")

    def run_logon_entry(self, root):
        """Runs what the logon entry names, as a logon would, and returns the program folder."""
        command = registry_value(f"{root}\\{RUN_KEY}", NAME)
        self.assertIsNotNone(command, "no logon entry")
        self.assertTrue(command.startswith('"') and command.endswith('"'), command)
        program = command[1:-1]
        clock = {"LD_PRELOAD": ARGS.faketime_library, "FAKETIME": "@" + WHEN}
        result = run_captured([ARGS.wine, program], clock)
        self.assertEqual(result.returncode, 0, f"{program}: {result.stderr!r}")
        return prefix_path(ntpath.dirname(program))

    def assert_stamped(self, folder, dials=None):
        problems = subprocess.run(
            [sys.executable, os.path.join(REPO, "tests", "check_stamped.py"), ARGS.geometry_tool,
             self.wallpaper, self.original, os.path.join(folder, "dialset.def"), dials or folder,
             WHEN.split()[0]], capture_output=True, text=True)
        self.assertEqual(problems.returncode, 0, problems.stdout + problems.stderr)

    def installed_version(self, root):
        """The version that the list of installed programs shows, or None."""
        # Wine lists a product for one user under HKLM too, where Windows lists it in HKCU.
        listing = ""
        for key in {f"{root}\\{UNINSTALL_KEY}", f"HKLM\\{UNINSTALL_KEY}"}:
            listing += wine(["reg", "query", key, "/s"], check=False).stdout.decode("latin-1")
        entry = None
        for line in listing.splitlines():
            if line.startswith("HKEY_"):
                entry = {}
                continue
            match = re.match(r"\s*(.+?) {4}(REG_\w+)(?: {4}(.*))?$", line)
            if match and entry is not None:
                entry[match.group(1)] = match.group(3) or ""
                if entry.get("DisplayName") == NAME and "DisplayVersion" in entry:
                    return entry["DisplayVersion"]
        return None

    def check_life_cycle(self, root, expected_folder, *properties):
        package = windows_path(ARGS.msi)
        self.msiexec("/i", package, *properties)
        folder = prefix_path(expected_folder)
        for name in PROGRAM_FILES + DIAL_SET_FILES + CATALOGUES:
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), f"{name} not installed")
        self.assertTrue(os.path.isfile(os.path.join(self.tasks, NAME)), "no midnight task")
        # The user's own Start menu, or every user's for the machine.
        menu = prefix_path(windows_folder("ProgramData" if root == "HKLM" else "APPDATA") +
                           r"\Microsoft\Windows\Start Menu\Programs")
        self.assertTrue(os.path.isfile(os.path.join(menu, SHORTCUT)),
                        f"no Start menu entry in {menu}: {os.listdir(menu)}")

        # The logon entry runs the installed program, which stamps the default dials.
        self.assertEqual(self.run_logon_entry(root), folder)
        self.assert_stamped(folder)

        # The user moves the dials and chooses the dark set, as the documentation says; the
        # program itself is damaged, as an older one would differ.
        with open(os.path.join(folder, "dialset.def"), "wb") as f:
            f.write(b"120\r\n31\r\n")
        for name in DIAL_FILES:
            shutil.copy(os.path.join(folder, "dial-sets", "dark", name), os.path.join(folder, name))
        with open(os.path.join(folder, "calendar-dials.exe"), "wb") as f:
            f.write(b"MZ not the program")
        later = windows_path(ARGS.later_msi)
        self.msiexec("/i", later, *properties)
        self.assertEqual(self.installed_version(root), table_value(ARGS.later_msi, "ProductVersion"))
        with open(os.path.join(folder, "dialset.def"), "rb") as f:
            self.assertEqual(f.read(), b"120\r\n31\r\n", "the upgrade lost the placement")
        self.assertTrue(os.path.isfile(os.path.join(self.tasks, NAME)), "the upgrade lost the task")
        shutil.copy(self.original, self.wallpaper)
        self.run_logon_entry(root)
        self.assert_stamped(folder, os.path.join(folder, "dial-sets", "dark"))

        with open(self.wallpaper, "rb") as f:
            stamped = f.read()
        # Windows remembers a product's ALLUSERS for its removal; Wine's msiexec needs it again.
        self.msiexec("/x", later, *properties)
        self.assertFalse(os.path.exists(folder), f"left behind: {list(os.walk(folder))}")
        self.assertIsNone(registry_value(f"{root}\\{RUN_KEY}", NAME), "the logon entry is left")
        self.assertFalse(os.path.exists(os.path.join(self.tasks, NAME)), "the task is left")
        self.assertFalse(os.path.exists(os.path.join(menu, SHORTCUT)), "the Start menu entry is left")
        self.assertIsNone(self.installed_version(root), "still listed as installed")
        with open(self.wallpaper, "rb") as f:
            self.assertEqual(f.read(), stamped, "the uninstall touched the wallpaper")
        self.assertEqual(registry_value(KEY, "Wallpaper"), windows_path(self.wallpaper))

    def test_for_one_user(self):
        folder = windows_folder("LOCALAPPDATA") + r"\Programs\Calendar Dials"
        self.check_life_cycle("HKCU", folder)

    def test_for_the_whole_machine(self):
        folder = windows_folder("ProgramW6432") + r"\Calendar Dials"
        self.check_life_cycle("HKLM", folder, "ALLUSERS=1")
        self.assertIsNone(registry_value(f"HKCU\\{RUN_KEY}", NAME))

    def test_two_users_of_a_machine_install_keep_their_own_settings_through_an_upgrade(self):
        # A Wine prefix has one user. What tells two users apart to the program is their own
        # part of the registry, which a sign-in loads: the application data folder that the
        # profile names and the wallpaper setting. Each user's turn sets both, as that user's
        # sign-in would, and runs what the machine's logon entry names.
        self.msiexec("/i", windows_path(ARGS.msi), "ALLUSERS=1")
        program = prefix_path(windows_folder("ProgramW6432") + r"\Calendar Dials")
        with open(os.path.join(program, "dialset.def"), "rb") as f:
            shipped = f.read()
        before = registry_value(SHELL_FOLDERS, "AppData")
        self.addCleanup(wine, ["reg", "add", SHELL_FOLDERS, "/v", "AppData", "/t",
                               "REG_EXPAND_SZ", "/d", before, "/f"])
        # One moves the dials, the other chooses the dark set as well.
        users = {"ana": (b"120\r\n31\r\n", None), "bo": (b"40\r\n70\r\n", "dark")}
        own = {}
        for user, (placement, dial_set) in users.items():
            own[user] = os.path.join(self.root, user, "appdata", NAME)
            os.makedirs(own[user])
            with open(os.path.join(own[user], "dialset.def"), "wb") as f:
                f.write(placement)
            if dial_set:
                for name in DIAL_FILES:
                    shutil.copy(os.path.join(program, "dial-sets", dial_set, name), own[user])

        def user_files():
            return {user: folder_content(folder) for user, folder in own.items()}

        def turns():
            for user, (placement, dial_set) in users.items():
                with self.subTest(user=user):
                    wine(["reg", "add", SHELL_FOLDERS, "/v", "AppData", "/t", "REG_EXPAND_SZ",
                          "/d", windows_path(os.path.dirname(own[user])), "/f"])
                    self.wallpaper = os.path.join(self.root, user, "wallpaper.bmp")
                    shutil.copy(self.original, self.wallpaper)
                    wine(["reg", "add", KEY, "/v", "Wallpaper", "/t", "REG_SZ", "/d",
                          windows_path(self.wallpaper), "/f"])
                    self.run_logon_entry("HKLM")
                    self.assert_stamped(own[user], own[user] if dial_set else program)

        kept = user_files()
        turns()
        self.msiexec("/i", windows_path(ARGS.later_msi), "ALLUSERS=1")
        self.assertEqual(self.installed_version("HKLM"),
                         table_value(ARGS.later_msi, "ProductVersion"))
        self.assertEqual(user_files(), kept, "the upgrade changed a user's own files")
        with open(os.path.join(program, "dialset.def"), "rb") as f:
            self.assertEqual(f.read(), shipped, "a user's placement reached the program folder")
        turns()
        # A user's own files are the user's, as on Linux: removing the program leaves them.
        self.msiexec("/x", windows_path(ARGS.later_msi), "ALLUSERS=1")
        self.assertFalse(os.path.exists(program))
        self.assertEqual(user_files(), kept, "the uninstall changed a user's own files")


class InteractiveInstall(unittest.TestCase):
    """The end of the install as the user meets it, on an X display of its own and a prefix made
    on it (Wine's desktop belongs to the display of the prefix's first process): with the
    installer's basic interface (/qb) the settings ask, in a box of their own, whether to open
    their window, and Yes opens it; a silent install (/qn) starts nothing."""

    def setUp(self):
        for tool in ("Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed")
        from settings_wine import use_prefix_on_display
        scratch = tempfile.mkdtemp(prefix="dials-msi-ui-")
        self.addCleanup(shutil.rmtree, scratch, True)
        use_prefix_on_display(self, scratch)
        self.addCleanup(self.end_offers)

    @staticmethod
    def offers():
        """The processes of the settings started to make the offer, by their command lines
        (Wine's processes show the Windows one)."""
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/cmdline", "rb") as f:
                        command = f.read()
                except OSError:
                    continue
                if b"calendar-dials-settings" in command and b"--offer-after-install" in command:
                    found.append(int(entry))
        return found

    def end_offers(self):
        for pid in self.offers():
            try:
                os.kill(pid, 9)
            except OSError:
                pass

    def msiexec(self, *args):
        # In English, whatever the machine's locale: the box is found by its English title.
        env = {"LANG": "C", "LC_ALL": "", "LC_MESSAGES": ""}
        result = subprocess.run([ARGS.wine, "msiexec", *args], env=e2e_wine.wine_environment(env),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=300)
        self.assertEqual(result.returncode, 0, f"msiexec {' '.join(args)}")

    def windows_titled(self, title):
        """The X windows of that title, with their sizes."""
        ids = self.display.run("xdotool", "search", "--name", f"^{title}$").stdout.decode().split()
        sizes = []
        for window in ids:
            geometry = self.display.run("xdotool", "getwindowgeometry", window).stdout.decode()
            match = re.search(r"Geometry: (\d+)x(\d+)", geometry)
            if match:
                sizes.append((window, int(match.group(1)), int(match.group(2))))
        return sizes

    def test_an_interactive_install_offers_the_window_and_a_silent_one_does_not(self):
        from settings_wine import TITLE, wait_for
        package = windows_path(ARGS.msi)
        # Silent: the installer has started no offer by the time it ends (it starts the offer
        # before it ends, without waiting for it, so one would be there now).
        self.msiexec("/i", package, "/qn")
        self.assertEqual(self.offers(), [], "a silent install started the offer")
        self.assertEqual(self.windows_titled(TITLE), [])
        self.msiexec("/x", package, "/qn")

        # The basic interface: the box asks; Yes, its default button, opens the window, which
        # is larger than any box.
        self.msiexec("/i", package, "/qb")
        self.assertNotEqual(self.offers(), [], "an interactive install started no offer")
        box = wait_for("the offer's box", lambda: self.windows_titled(TITLE))[0]
        self.assertLess(box[1], 700, "the window opened without asking")
        self.display.run("xdotool", "mousemove", "--window", box[0], "10", "10", "click", "1")
        self.display.run("xdotool", "key", "--clearmodifiers", "Return")
        window = wait_for("the settings window", lambda: [
            w for w in self.windows_titled(TITLE) if w[1] >= 700])[0]
        self.assertGreaterEqual(window[2], 400)
        self.display.run("xdotool", "mousemove", "--window", window[0], "300", "150", "click", "1")
        self.display.run("xdotool", "key", "--clearmodifiers", "alt+F4")
        wait_for("the window to close", lambda: self.offers() == [], timeout=60)


def folder_content(folder):
    """The names and bytes of a folder's files."""
    content = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            content[name] = f.read()
    return content


def table_value(package, name):
    return {row["Property"]: row["Value"] for row in table(package, "Property")}[name]


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--msi", required=True)
    parser.add_argument("--later-msi", required=True)
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--geometry-tool", required=True,
                        help="the Linux build's calendar-dials-geometry")
    parser.add_argument("--faketime-library", required=True, help="libfaketime.so.1")
    ARGS, rest = parser.parse_known_args()
    ARGS.msi, ARGS.later_msi = os.path.abspath(ARGS.msi), os.path.abspath(ARGS.later_msi)
    # The shared helpers run Wine as the options of e2e_wine.py say.
    e2e_wine.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

"""The on-screen test on the full desktop shells that most users run.

    /usr/bin/python3 tests/screen/shells.py SHELL PROGRAM DATA_DIR GEOMETRY_TOOL DRIVER

SHELL is gnome-light, gnome-dark, gnome-first-use, plasma, mate or cinnamon. As screen_test.py
does for the smaller desktop components, the test starts a throwaway session of the real shell,
here as an unprivileged user (under root the on-screen tests' own, screen_user.py), under Xvfb (Cinnamon: X.Org's
dummy driver) with a private session bus and a stand-in for the system bus. The shell shows a copy
of the sample wallpaper through its own setting, centred and as large as the screen; the
screenshot must show it plain, then the program runs once and the screen must show that date's
dials where GEOMETRY_TOOL says the program puts them. gnome-first-use instead shows a JPEG pair (light
and dark style) at GNOME's default fitting, sets it up with calendar-dials-setup, as
screen_test.fix_first_use tells, and then switches to the dark style.
DRIVER is the build tree's desktop_setting_driver, which the shared session code knows. Exits 0,
77 (not installed) or 1.
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_check  # noqa: E402  (beside this file)
import screen_test as base  # noqa: E402

from PIL import Image, ImageOps  # noqa: E402

# KDE keeps its activity manager beside the libraries, outside PATH.
os.environ["PATH"] = os.pathsep.join([os.environ.get("PATH", "/usr/bin:/bin")] + glob.glob("/usr/lib/*/libexec"))

# Cinnamon's window manager needs a refresh rate in the screen's mode, which Xvfb's mode lacks
# ("Invalid mode 1280x720 (-nan)"); the X.Org server's dummy driver has one from its mode line.
XORG = "/usr/lib/xorg/Xorg"
XORG_DUMMY_CONFIG = """Section "ServerFlags"
    Option "AutoAddDevices" "false"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "%(width)dx%(height)d" 74.50 1280 1344 1472 1664 720 723 728 748 -hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "%(width)dx%(height)d"
        Virtual %(width)d %(height)d
    EndSubSection
EndSection
""" % {"width": base.WIDTH, "height": base.HEIGHT}

# A shell takes much longer than a single component to come up, most of all on two cores.
SHELL_START_SECONDS = 180
SETTLE_SECONDS = 60
# The boxes (left, top, right, bottom) that each shell's panel keeps over the wallpaper.
GNOME_TOP_BAR = (0, 0, base.WIDTH, 32)
# The panel of 44 pixels casts a shadow of 6 above it.
PLASMA_PANEL = (0, base.HEIGHT - 52, base.WIDTH, base.HEIGHT)
CINNAMON_PANEL = (0, base.HEIGHT - 40, base.WIDTH, base.HEIGHT)


class CShellSession(base.CUserSession):
    """A shell's session: the X server, its buses and its settings, all as the unprivileged user."""

    def start_xorg(self):
        """X.Org's own server on its dummy video driver, which gives its mode a refresh rate."""
        config = os.path.join(self.root, "xorg.conf")
        with open(config, "w") as text:
            text.write(XORG_DUMMY_CONFIG)
        self.hand_over()
        read_end, write_end = os.pipe()
        self.start([XORG, "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp", "+extension", "GLX",
                    "-novtswitch", "-sharevts", "-config", config, "-logfile", os.path.join(self.root, "xorg.log")],
                   pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("the X server did not start")
        self.env["DISPLAY"] = ":" + number

    def start_buses(self):
        """A private session bus and a second private bus put where the system bus would be."""
        self.hand_over()
        for variable in ("DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"):
            read_end, write_end = os.pipe()
            self.start(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_end],
                       pass_fds=(write_end,))
            os.close(write_end)
            with os.fdopen(read_end) as addresses:
                address = addresses.readline().strip()
            if not address:
                raise RuntimeError("a bus did not start")
            self.env[variable] = address

    def has_bus_name(self, name):
        result = self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                           "--object-path", "/org/freedesktop/DBus",
                           "--method", "org.freedesktop.DBus.NameHasOwner", name])
        return result.returncode == 0 and b"true" in result.stdout

    def wait_for_bus_name(self, name, process, seconds=SHELL_START_SECONDS):
        def owned():
            if process.poll() is not None:
                raise RuntimeError("%s exited with %d before it took %s" % (process.args[0], process.returncode, name))
            return self.has_bus_name(name)
        base.wait_for(owned, seconds, name + " on the session bus")

    def gsettings(self, schema, key, value):
        self.checked(["gsettings", "set", schema, key, value])

    def other_picture(self):
        """A picture unlike the sample, for the setting that must not be the one shown."""
        path = os.path.join(self.root, "pictures", "other.bmp")
        ImageOps.invert(self.original).save(path)
        self.hand_over()
        return path

    def verified_run(self, wallpaper, covered=()):
        """Before the run the screen shows the plain wallpaper around the shell's panels, after it
        today's dials."""
        self.hand_over()
        program_dir = self.program_dir

        def plain():
            shot = self.screenshot_x("before")
            return (screen_check.shows_unstamped(shot, self.original, program_dir, self.layout)
                    and not screen_check.check_wallpaper_around(shot, self.original, program_dir, self.layout,
                                                                covered=covered))
        base.wait_for(plain, SETTLE_SECONDS, "the shell to show the wallpaper")
        self.run_program()
        if Image.open(wallpaper).convert("RGB") == self.original:
            raise RuntimeError("the program left the wallpaper file unchanged")
        problems = []

        def shows_dials():
            shot = self.screenshot_x("after")
            problems[:] = (screen_check.check_dials(shot, program_dir, self.layout)
                           + screen_check.check_wallpaper_around(shot, self.original, program_dir, self.layout,
                                                                 covered=covered))
            return not problems
        try:
            base.wait_for(shows_dials, SETTLE_SECONDS, "the dials on screen")
        except RuntimeError:
            raise RuntimeError("the screen does not show the dials: " + "; ".join(problems[:3]))


def file_uri(path):
    return "file://" + urllib.parse.quote(path)


def test_gnome(session, dark):
    session.start_x("+extension", "GLX")
    session.start_buses()
    wallpaper = session.wallpaper_copy()
    other = session.other_picture()
    session.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "x11",
                        "XDG_SESSION_DESKTOP": "gnome"})
    # The colour scheme decides which key the shell shows; the other key names another picture,
    # so that the screenshot tells which one is on screen and the run must stamp that one.
    background = "org.gnome.desktop.background"
    session.gsettings("org.gnome.desktop.interface", "color-scheme", "prefer-dark" if dark else "default")
    session.gsettings(background, "picture-uri-dark" if dark else "picture-uri", file_uri(wallpaper))
    session.gsettings(background, "picture-uri" if dark else "picture-uri-dark", file_uri(other))
    session.gsettings(background, "picture-options", "centered")
    session.gsettings(background, "primary-color", "#000000")
    start_gnome_shell(session)
    session.verified_run(wallpaper, covered=[GNOME_TOP_BAR])


def start_gnome_shell(session):
    """Starts the shell and waits until it shows the desktop."""
    # Once in a CI run the shell died of SIGSEGV within its first second, before it took its bus
    # name and before anything of ours had run; 56 starts here, 48 of them on two busy cores, did
    # not repeat it. A shell killed by a signal that early is started once more, and the crash
    # stays in the test's output; any other failure to start is the test's failure.
    for attempt in (1, 2):
        shell = session.start(["gnome-shell", "--x11", "--replace"])
        try:
            session.wait_for_bus_name("org.gnome.Shell", shell)
            break
        except RuntimeError as failure:
            if attempt == 2 or shell.poll() is None or shell.returncode >= 0:
                raise
            print("gnome-shell was killed by signal %d at its start (%s); starting it again"
                  % (-shell.returncode, failure), file=sys.stderr, flush=True)
    # The shell starts in the overview, which shows the wallpaper small and dimmed; a key press
    # leaves it.
    overview = ["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                "--method", "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "OverviewActive"]

    def in_overview():
        # The shell takes its bus name before it exports its object.
        state = session.run(overview)
        return state.returncode == 0 and b"true" in state.stdout
    base.wait_for(in_overview, SETTLE_SECONDS, "the shell's start in the overview")

    def left_overview():
        if not in_overview():
            return True
        session.checked(["xdotool", "key", "Escape"])
        return False
    base.wait_for(left_overview, SETTLE_SECONDS, "the shell to leave the overview")


def test_gnome_first_use(session):
    """A JPEG pair larger than the screen, one picture for the light style and another for the
    dark, at GNOME's default fitting, zoom, set up with the one command, as
    screen_test.fix_first_use tells; then the dark style, in which the screen must show the dials
    on the dark picture's copy without another command. Each picture's dials are laid onto its
    own copy, so that no tile shows around them in either style."""
    session.start_x("+extension", "GLX")
    session.start_buses()
    base.install_setup(session)
    photo = base.large_jpeg_wallpaper(session)
    dark_photo = os.path.join(os.path.dirname(photo), "my photo at night.jpg")
    Image.open(photo).point(lambda value: value // 3).save(dark_photo, "JPEG", quality=90)
    with open(dark_photo, "rb") as original:
        dark_bytes = original.read()
    session.hand_over()
    session.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "x11",
                        "XDG_SESSION_DESKTOP": "gnome"})
    background = "org.gnome.desktop.background"
    session.gsettings(background, "picture-uri", file_uri(photo))
    session.gsettings(background, "picture-uri-dark", file_uri(dark_photo))
    if session.checked(["gsettings", "get", background, "picture-options"]) != "'zoom'":
        raise RuntimeError("GNOME's default fitting is no longer zoom")
    start_gnome_shell(session)

    def in_the_dark_style(setup, user_dir, layout):
        session.gsettings("org.gnome.desktop.interface", "color-scheme", "prefer-dark")
        copy_path = os.path.join(session.env["XDG_DATA_HOME"], "calendar-dials", "my photo at night.bmp")
        copy = Image.open(copy_path).convert("RGB")
        if copy.size != (base.WIDTH, base.HEIGHT):
            raise RuntimeError("the dark picture's copy is %d x %d, not the screen's size" % copy.size)
        base.expect_dials_and_a_passing_check(setup, session.screenshot_x, copy, os.path.join(user_dir, "dark"),
                                              layout, [GNOME_TOP_BAR], dark_photo, dark_bytes,
                                              "the dark style does not show the dials one for one",
                                              "the check in the dark style", blended=True)
    base.fix_first_use(session, photo, session.screenshot_x, "zoom", covered=[GNOME_TOP_BAR],
                       afterwards=in_the_dark_style, own_style="light")


def plasma_script(session, script):
    session.checked(["gdbus", "call", "--session", "--dest", "org.kde.plasmashell", "--object-path", "/PlasmaShell",
                     "--method", "org.kde.PlasmaShell.evaluateScript", script])


def test_plasma(session):
    session.start_x("+extension", "GLX")
    session.start_buses()
    wallpaper = session.wallpaper_copy()
    session.env.update({"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5",
                        "XDG_SESSION_TYPE": "x11", "QT_QPA_PLATFORM": "xcb"})
    # The order of a Plasma session: the activities, the window manager, then the shell.
    activities = session.start(["kactivitymanagerd"])
    session.wait_for_bus_name("org.kde.ActivityManager", activities)
    kwin = session.start(["kwin_x11"])
    session.wait_for_bus_name("org.kde.KWin", kwin)
    shell = session.start(["plasmashell", "--no-respawn"])
    session.wait_for_bus_name("org.kde.plasmashell", shell)
    # The shell's own scripting sets the picture, centred, on every desktop, as the
    # wallpaper settings dialogue would.
    plasma_script(session, """desktops().forEach(function (desktop) {
    desktop.wallpaperPlugin = "org.kde.image";
    desktop.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    desktop.writeConfig("FillMode", 6);
    desktop.writeConfig("Color", "#000000");
    desktop.writeConfig("Image", %s);
    desktop.reloadConfig();
});""" % json.dumps(file_uri(wallpaper)))
    # The program reads what the shell has written down, and the shell writes lazily.
    applets = os.path.join(session.env["XDG_CONFIG_HOME"], "plasma-org.kde.plasma.desktop-appletsrc")

    def written():
        try:
            with open(applets) as text:
                return "Image=" + file_uri(wallpaper) in text.read()
        except OSError:
            return False
    base.wait_for(written, SETTLE_SECONDS, "the shell to write the wallpaper into its appletsrc")
    session.verified_run(wallpaper, covered=[PLASMA_PANEL])


def test_mate(session):
    session.start_x()
    session.start_buses()
    wallpaper = session.wallpaper_copy()
    session.env.update({"XDG_CURRENT_DESKTOP": "MATE", "XDG_SESSION_TYPE": "x11"})
    background = "org.mate.background"
    session.gsettings(background, "picture-filename", wallpaper)
    session.gsettings(background, "picture-options", "centered")
    session.gsettings(background, "primary-color", "#000000")
    session.gsettings(background, "draw-background", "true")
    # No desktop icons over the dials.
    for icon in ("computer-icon-visible", "home-icon-visible", "trash-icon-visible", "volumes-visible",
                 "network-icon-visible"):
        session.gsettings("org.mate.caja.desktop", icon, "false")
    os.makedirs(os.path.join(session.env["HOME"], "Desktop"), exist_ok=True)
    # The file manager draws MATE's desktop; -n leaves out its windows.
    session.start(["caja", "-n", "--force-desktop"])
    session.verified_run(wallpaper)


def test_cinnamon(session):
    session.start_xorg()
    session.start_buses()
    wallpaper = session.wallpaper_copy()
    session.env.update({"XDG_CURRENT_DESKTOP": "X-Cinnamon", "XDG_SESSION_TYPE": "x11",
                        "XDG_SESSION_DESKTOP": "cinnamon"})
    background = "org.cinnamon.desktop.background"
    session.gsettings(background, "picture-uri", file_uri(wallpaper))
    session.gsettings(background, "picture-options", "centered")
    session.gsettings(background, "primary-color", "#000000")
    # No desktop icons over the dials.
    for icon in ("computer-icon-visible", "home-icon-visible", "trash-icon-visible", "volumes-visible",
                 "network-icon-visible"):
        session.gsettings("org.nemo.desktop", icon, "false")
    os.makedirs(os.path.join(session.env["HOME"], "Desktop"), exist_ok=True)
    # The shell shows the root window's picture, which the settings daemon's background part
    # paints from the setting once the session manager says that the session runs; so the
    # session manager starts them all, as at a login.
    manager = session.start(["cinnamon-session", "--session", "cinnamon"])
    session.wait_for_bus_name("org.Cinnamon", manager)
    session.verified_run(wallpaper, covered=[CINNAMON_PANEL])


TESTS = {"gnome-light": lambda session: test_gnome(session, False),
         "gnome-dark": lambda session: test_gnome(session, True),
         "gnome-first-use": test_gnome_first_use,
         "plasma": test_plasma, "mate": test_mate, "cinnamon": test_cinnamon}

REQUIRED = {
    "gnome-light": ["Xvfb", "gnome-shell", "dbus-daemon", "gsettings", "gdbus", "xdotool", "import", "faketime"],
    "gnome-dark": ["Xvfb", "gnome-shell", "dbus-daemon", "gsettings", "gdbus", "xdotool", "import", "faketime"],
    "gnome-first-use": ["Xvfb", "gnome-shell", "dbus-daemon", "gsettings", "gdbus", "xdotool", "import", "faketime"],
    "plasma": ["Xvfb", "kactivitymanagerd", "kwin_x11", "plasmashell", "dbus-daemon", "gdbus", "import", "faketime"],
    "mate": ["Xvfb", "caja", "dbus-daemon", "gsettings", "import", "faketime"],
    "cinnamon": [XORG, "cinnamon-session", "cinnamon", "csd-background", "dbus-daemon", "gsettings", "gdbus", "import", "faketime"],
}


if __name__ == "__main__":
    sys.exit(base.main(TESTS, REQUIRED, {name: CShellSession for name in TESTS}, __doc__))

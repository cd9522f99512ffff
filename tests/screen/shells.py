"""The on-screen test on the full desktop shells that most users run.

    /usr/bin/python3 tests/screen/shells.py SHELL PROGRAM DATA_DIR GEOMETRY_TOOL DRIVER

SHELL is gnome-light, gnome-dark, gnome-first-use, gnome-wayland, gnome-wayland-first-use,
plasma, mate or cinnamon, or xfdesktop-outputs, gnome-span-outputs and plasma-outputs for XFCE's
desktop, GNOME Shell and Plasma on two monitors of X.Org's dummy driver, or gnome-wayland-outputs
for GNOME Shell on Wayland on two virtual monitors of its own. As screen_test.py does
for the smaller desktop components, the test starts a throwaway session of the real shell, here
as an unprivileged user (under root the on-screen tests' own, screen_user.py), under Xvfb
(Cinnamon: X.Org's dummy driver; the gnome-wayland ones: no X server, the shell as a headless
Wayland compositor) with a private session bus and a stand-in for the system bus. The shell shows
a copy of the sample wallpaper through its own setting, centred and as large as the screen; the
screenshot must show it plain, then the program runs once and the screen must show that date's
dials where GEOMETRY_TOOL says the program puts them. gnome-first-use instead shows a JPEG pair
(light and dark style) at GNOME's default fitting, sets it up with calendar-dials-setup, as
screen_test.fix_first_use tells, and then switches to the dark style; gnome-wayland-first-use the
same with a WebP picture as large as GNOME's own on a 1920 x 1080 screen, in the light style.
gnome-span-outputs and gnome-wayland-outputs span one picture across both monitors and require
the dials within the primary output's part, then after --output and --corner in the other's.
DRIVER is the build tree's desktop_setting_driver, which the shared session code knows. Exits 0,
77 (not installed) or 1.
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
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
        Virtual %(virtual)s
    EndSubSection
EndSection
"""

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

    def start_xorg(self, outputs=1):
        """X.Org's own server on its dummy video driver, which gives its mode a refresh rate; room
        for this many outputs side by side, of which the first is on."""
        config = os.path.join(self.root, "xorg.conf")
        with open(config, "w") as text:
            text.write(XORG_DUMMY_CONFIG % {"width": base.WIDTH, "height": base.HEIGHT,
                                            "virtual": "%d %d" % (base.WIDTH * outputs, base.HEIGHT)})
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

    def start_two_outputs(self):
        """X.Org's dummy driver with its second output turned on to the right of the first, which
        is primary: DUMMY0 and DUMMY1, of the screen's size each."""
        self.start_xorg(outputs=2)
        mode = "%dx%d" % (base.WIDTH, base.HEIGHT)
        self.checked(["xrandr", "--addmode", "DUMMY1", mode])
        self.checked(["xrandr", "--output", "DUMMY1", "--mode", mode, "--right-of", "DUMMY0",
                      "--output", "DUMMY0", "--primary"])
        # The driver tells the output as connected once a query has probed it after the mode was
        # set; the toolkits' own view, which does not probe, then takes it as a monitor.
        base.wait_for(lambda: "DUMMY1 connected" in self.checked(["xrandr", "--query"]), SETTLE_SECONDS,
                      "the dummy driver's DUMMY1 to be connected")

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

    def verified_run(self, wallpaper, covered=(), screenshot=None):
        """Before the run the screen shows the plain wallpaper around the shell's panels, after it
        today's dials. The screenshots are X's unless another way to take them is given."""
        self.hand_over()
        program_dir = self.program_dir
        screenshot = screenshot or self.screenshot_x

        def plain():
            shot = screenshot("before")
            return (screen_check.shows_unstamped(shot, self.original, program_dir, self.layout)
                    and not screen_check.check_wallpaper_around(shot, self.original, program_dir, self.layout,
                                                                covered=covered))
        base.wait_for(plain, SETTLE_SECONDS, "the shell to show the wallpaper")
        self.run_program()
        if Image.open(wallpaper).convert("RGB") == self.original:
            raise RuntimeError("the program left the wallpaper file unchanged")
        problems = []

        def shows_dials():
            shot = screenshot("after")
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


def start_shell_process(session, argv):
    """Starts GNOME Shell with the watcher that ends its forks stalled before their exec, which
    says on the test's output what it ended."""
    shell = session.start(argv)
    watcher = subprocess.Popen([sys.executable, os.path.join(HERE, "stalled_forks.py"), str(shell.pid)],
                               stdin=subprocess.DEVNULL, start_new_session=True)
    session.processes.append(watcher)
    return shell


def start_gnome_shell(session):
    """Starts the shell and waits until it shows the desktop."""
    # Once in a CI run the shell died of SIGSEGV within its first second, before it took its bus
    # name and before anything of ours had run; 56 starts here, 48 of them on two busy cores, did
    # not repeat it. A shell killed by a signal that early is started once more, and the crash
    # stays in the test's output; any other failure to start is the test's failure.
    for attempt in (1, 2):
        shell = start_shell_process(session, ["gnome-shell", "--x11", "--replace"])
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


def overview_property(session, method, *arguments):
    """Gets or sets the shell's OverviewActive property."""
    return session.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                        "--method", "org.freedesktop.DBus.Properties." + method, "org.gnome.Shell",
                        "OverviewActive"] + list(arguments))


def mutter_state(session):
    """The compositor's GetCurrentState answer as gdbus prints it; None while it gives none."""
    state = session.run(["gdbus", "call", "--session", "--timeout", "60",
                         "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path", "/org/gnome/Mutter/DisplayConfig",
                         "--method", "org.gnome.Mutter.DisplayConfig.GetCurrentState"], timeout=90)
    return state.stdout.decode(errors="replace") if state.returncode == 0 else None


# A logical monitor of GetCurrentState as gdbus prints it: x, y, scale, transform, primary and
# the first of the monitors that show it, whose connector names it. The monitors' own entries
# and their modes begin with a string, so that nothing else matches.
LOGICAL_MONITOR = re.compile(r"\((-?\d+), (-?\d+), [0-9.e+-]+, (?:uint32 )?\d+, (true|false), \[\('([^']*)'")


def mutter_logical_monitors(session):
    """The compositor's own layout, read apart from the program: (connector, x, y, primary) of
    each logical monitor, in its order."""
    state = mutter_state(session) or ""
    return [(name, int(x), int(y), primary == "true") for x, y, primary, name in LOGICAL_MONITOR.findall(state)]


def wait_for_startup_complete(shell):
    """Waits for the end of the shell's start, which it tells in its log: a user meets the
    desktop, and runs the setup, only after that. A setup that changed the picture setting and
    then the picture file during the start was once not shown at all: the shell, which reads the
    setting at its start and again on the setting's change signal, kept the picture as it was
    before the file changed (a CI run, where the setup ran a second before the shell's start
    ended)."""
    def started():
        if shell.poll() is not None:
            raise RuntimeError("gnome-shell exited with %s during its start" % shell.returncode)
        with open(shell.log_path, "rb") as log:
            return b"GNOME Shell started at" in log.read()
    base.wait_for(started, SHELL_START_SECONDS, "the shell to tell the end of its start")


def start_gnome_shell_wayland(session, width, height, monitors=1):
    """GNOME's default session: the shell as the Wayland compositor, headless, without an X
    server, on this many virtual monitors of that size. Returns the way to take its
    screenshots, which show every monitor."""
    session.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "wayland",
                        "XDG_SESSION_DESKTOP": "gnome"})
    # In some thirty starts side by side, the shell's start stalled twice, and it stopped
    # answering on the bus, while the screen recorder's service that it starts never took its
    # name. No test records the screen: the user's own service file, which the bus prefers to the
    # system's, makes that service fail at once, and the bus reads it again.
    services = os.path.join(session.env["XDG_DATA_HOME"], "dbus-1", "services")
    os.makedirs(services, exist_ok=True)
    with open(os.path.join(services, "org.gnome.Shell.Screencast.service"), "w") as service:
        service.write("[D-BUS Service]\nName=org.gnome.Shell.Screencast\nExec=/bin/false\n")
    session.hand_over()
    session.checked(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                     "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ReloadConfig"])
    shell = start_shell_process(session, ["gnome-shell", "--headless", "--wayland", "--no-x11"]
                                + ["--virtual-monitor", "%dx%d" % (width, height)] * monitors)
    session.wait_for_bus_name("org.gnome.Shell", shell)
    # The compositor tells its outputs on the bus, the screen's size for the setup, only some
    # time after the shell has taken its name, and answers once the shell's start lets it: a
    # session as the user meets it, in which the setup finds every monitor's current mode.
    session.wait_for_bus_name("org.gnome.Mutter.DisplayConfig", shell)

    last = []

    def tells_current_modes():
        last[:] = [mutter_state(session)]
        return last[0] is not None and last[0].count("'is-current': <true>") >= monitors
    try:
        base.wait_for(tells_current_modes, SHELL_START_SECONDS, "the compositor to tell its monitors' modes")
    except RuntimeError as failure:
        raise RuntimeError("%s; its last answer: %s" % (failure, last[0]))
    wait_for_startup_complete(shell)
    runtime = session.env["XDG_RUNTIME_DIR"]
    session.env["WAYLAND_DISPLAY"] = base.wait_for(
        lambda: next((name for name in sorted(os.listdir(runtime))
                      if name.startswith("wayland-") and not name.endswith(".lock")), None),
        SETTLE_SECONDS, "the shell's Wayland socket")

    def screenshot(name):
        # The shell opens its overview at the start in its own time, and has been seen to close
        # it by itself before a poll every quarter second found it open; so wherever it is open
        # when a screenshot is due, it is closed through its own property, as a user leaves it
        # before looking at the desktop, and the caller's wait for what the screen must show
        # takes the next screenshot.
        state = overview_property(session, "Get")
        if state.returncode == 0 and b"true" in state.stdout:
            overview_property(session, "Set", "<false>")
        path = os.path.join(session.root, name + ".png")
        session.checked(["gnome-screenshot", "-f", path])
        return Image.open(path).convert("RGB")
    return screenshot


def gnome_wayland_covered(width):
    """What the shell keeps over the wallpaper at the start: its top bar, and the notice below
    it in the middle that the screen is not locked without a display manager."""
    return [(0, 0, width, GNOME_TOP_BAR[3]), (width // 2 - 300, 0, width // 2 + 300, 140)]


def test_gnome_wayland(session):
    """The sample BMP, centred on a monitor of its size, under GNOME on Wayland; one run."""
    session.start_buses()
    wallpaper = session.wallpaper_copy()
    background = "org.gnome.desktop.background"
    session.gsettings("org.gnome.desktop.interface", "color-scheme", "default")
    session.gsettings(background, "picture-uri", file_uri(wallpaper))
    session.gsettings(background, "picture-options", "centered")
    session.gsettings(background, "primary-color", "#000000")
    screenshot = start_gnome_shell_wayland(session, base.WIDTH, base.HEIGHT)
    session.verified_run(wallpaper, covered=gnome_wayland_covered(base.WIDTH), screenshot=screenshot)


# GNOME's own wallpapers are square WebP pictures of this size, shown at zoom.
GNOME_PICTURE_SIDE = 4096
WAYLAND_SCREEN = (1920, 1080)


def test_gnome_wayland_first_use(session):
    """A first use under GNOME on Wayland, as screen_test.fix_first_use tells: a pair of square
    WebP pictures as large as GNOME's own, one for the light style and one for the dark, at its
    default fitting, zoom, on a 1920 x 1080 screen that only the compositor tells, set up with the
    one command --fix; then the dark style, in which the screen must show the dials on the dark
    picture's copy without another command."""
    session.start_buses()
    base.install_setup(session)
    folder = os.path.join(session.root, "pictures")
    os.makedirs(folder, exist_ok=True)
    photo = os.path.join(folder, "my photo.webp")
    dark_photo = os.path.join(folder, "my photo at night.webp")
    large = session.original.resize((GNOME_PICTURE_SIDE, GNOME_PICTURE_SIDE))
    large.save(photo, "WEBP", quality=90)
    large.point(lambda value: value // 3).save(dark_photo, "WEBP", quality=90)
    with open(dark_photo, "rb") as original:
        dark_bytes = original.read()
    session.hand_over()
    background = "org.gnome.desktop.background"
    session.gsettings("org.gnome.desktop.interface", "color-scheme", "default")
    session.gsettings(background, "picture-uri", file_uri(photo))
    session.gsettings(background, "picture-uri-dark", file_uri(dark_photo))
    if session.checked(["gsettings", "get", background, "picture-options"]) != "'zoom'":
        raise RuntimeError("GNOME's default fitting is no longer zoom")
    screenshot = start_gnome_shell_wayland(session, *WAYLAND_SCREEN)
    covered = gnome_wayland_covered(WAYLAND_SCREEN[0])

    def in_the_dark_style(setup, user_dir, layout):
        session.gsettings("org.gnome.desktop.interface", "color-scheme", "prefer-dark")
        copy_path = os.path.join(session.env["XDG_DATA_HOME"], "calendar-dials", "my photo at night.bmp")
        copy = Image.open(copy_path).convert("RGB")
        if copy.size != WAYLAND_SCREEN:
            raise RuntimeError("the dark picture's copy is %d x %d, not the screen's size" % copy.size)
        base.expect_dials_and_a_passing_check(setup, screenshot, copy, os.path.join(user_dir, "dark"), layout,
                                              covered, dark_photo, dark_bytes,
                                              "the dark style does not show the dials one for one",
                                              "the check in the dark style", blended=True)
    base.fix_first_use(session, photo, screenshot, "zoom", covered=covered, afterwards=in_the_dark_style,
                       own_style="light", screen=WAYLAND_SCREEN)


def plasma_script(session, script):
    session.checked(["gdbus", "call", "--session", "--dest", "org.kde.plasmashell", "--object-path", "/PlasmaShell",
                     "--method", "org.kde.PlasmaShell.evaluateScript", script])


def start_plasma(session):
    """A Plasma session on the X display, in its order: the activities, the window manager, then
    the shell, each waited for on the session bus."""
    session.env.update({"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5",
                        "XDG_SESSION_TYPE": "x11", "QT_QPA_PLATFORM": "xcb"})
    activities = session.start(["kactivitymanagerd"])
    session.wait_for_bus_name("org.kde.ActivityManager", activities)
    kwin = session.start(["kwin_x11"])
    session.wait_for_bus_name("org.kde.KWin", kwin)
    shell = session.start(["plasmashell", "--no-respawn"])
    session.wait_for_bus_name("org.kde.plasmashell", shell)


def test_plasma(session):
    session.start_x("+extension", "GLX")
    session.start_buses()
    wallpaper = session.wallpaper_copy()
    start_plasma(session)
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


def two_output_checks(session, names, setup, around=False):
    """For a test on two X outputs side by side, each WIDTH x HEIGHT in the order of `names`:
    expect(name, dial_folder, what) waits until that output's part of the screen shows the plain
    wallpaper at the dials' place (dial_folder None) or the dials of that folder, and, with
    `around`, the plain wallpaper around them; run_setup(*arguments) runs the setup command."""
    def shot_of(name):
        shot = session.screenshot_x("after-" + name)
        left = names.index(name) * base.WIDTH
        return shot.crop((left, 0, left + base.WIDTH, base.HEIGHT))

    def expect(name, dial_folder, what):
        problems = []

        def settled():
            shot = shot_of(name)
            if dial_folder is None:
                problems[:] = ([] if screen_check.shows_unstamped(shot, session.original, session.program_dir,
                                                                  session.layout) else ["the dials' place is not plain"])
            else:
                problems[:] = screen_check.check_dials(shot, dial_folder, session.layout)
            if around:
                problems.extend(screen_check.check_wallpaper_around(shot, session.original, session.program_dir,
                                                                    session.layout))
            return not problems
        try:
            base.wait_for(settled, SETTLE_SECONDS, what)
        except RuntimeError:
            raise RuntimeError("%s: %s" % (what, "; ".join(problems[:3])))

    def run_setup(*arguments):
        result = session.run([setup] + list(arguments), env=session.program_env())
        return result.returncode, result.stdout.decode(errors="replace")
    return expect, run_setup


def test_plasma_outputs(session):
    """Plasma on two monitors, a desktop and a picture on each: the dials go onto the picture of the
    primary screen's desktop, and after calendar-dials-setup --output DUMMY1 onto that of the
    desktop on the screen that the shell's settings map to DUMMY1."""
    session.start_two_outputs()
    session.start_buses()
    setup = base.install_setup(session)
    names = ("DUMMY0", "DUMMY1")
    pictures = {name: session.wallpaper_copy("wall %s.bmp" % name) for name in names}
    session.hand_over()
    start_plasma(session)
    # Each screen's desktop gets its own picture, centred, through the shell's own scripting:
    # the shell numbers the screens the primary one first.
    for name, screen in zip(names, (0, 1)):
        plasma_script(session, """desktops().forEach(function (desktop) {
    if (desktop.screen != %d) return;
    desktop.wallpaperPlugin = "org.kde.image";
    desktop.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    desktop.writeConfig("FillMode", 6);
    desktop.writeConfig("Color", "#000000");
    desktop.writeConfig("Image", %s);
    desktop.reloadConfig();
});""" % (screen, json.dumps(file_uri(pictures[name]))))
    applets = os.path.join(session.env["XDG_CONFIG_HOME"], "plasma-org.kde.plasma.desktop-appletsrc")

    def written():
        try:
            with open(applets) as text:
                content = text.read()
        except OSError:
            return False
        return all("Image=" + file_uri(path) in content for path in pictures.values())
    base.wait_for(written, SETTLE_SECONDS, "the shell to write both pictures into its appletsrc")
    user_dir = os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials")

    expect, run_setup = two_output_checks(session, names, setup)

    for name in names:
        expect(name, None, "the shell to show the plain wallpaper on " + name)
    status, out = run_setup()
    if "output: DUMMY0, %d x %d, primary" % (base.WIDTH, base.HEIGHT) not in out.splitlines() or \
            "wallpaper: " + pictures["DUMMY0"] not in out.splitlines():
        raise RuntimeError("the check does not name the primary output and its picture:\n" + out)
    session.run_program()
    expect("DUMMY0", session.program_dir, "the dials on the primary screen")
    if Image.open(pictures["DUMMY1"]).convert("RGB") != session.original:
        raise RuntimeError("the run stamped the picture of DUMMY1 too")
    status, out = run_setup("--output", "DUMMY1")
    if "output: DUMMY1, %d x %d" % (base.WIDTH, base.HEIGHT) not in out.splitlines() or \
            "wallpaper: " + pictures["DUMMY1"] not in out.splitlines():
        raise RuntimeError("--output DUMMY1 does not name it and its picture:\n" + out)
    expect("DUMMY1", user_dir, "the dials on DUMMY1 after --output")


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


def test_xfdesktop_outputs(session):
    """Two monitors on X, a backdrop each: the dials go onto the picture of the X server's primary
    output, and after calendar-dials-setup --output onto the other's, and stay there."""
    session.start_two_outputs()
    session.start_buses()
    setup = base.install_setup(session)
    names = ("DUMMY0", "DUMMY1")
    pictures = {name: session.wallpaper_copy("wall %s.bmp" % name) for name in names}
    session.hand_over()
    session.env["XDG_CURRENT_DESKTOP"] = "XFCE"
    for name in names:
        prefix = "/backdrop/screen0/monitor%s/workspace0/" % name
        base.xfconf(session, "-n", "-p", prefix + "last-image", "-t", "string", "-s", pictures[name])
        base.xfconf(session, "-n", "-p", prefix + "image-style", "-t", "int", "-s", "1")
    base.xfconf(session, "-n", "-p", "/desktop-icons/style", "-t", "int", "-s", "0")
    session.start(["xfwm4", "--compositor=off"])
    session.start(["xfdesktop"])
    user_dir = os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials")

    expect, run_setup = two_output_checks(session, names, setup, around=True)

    for name in names:
        expect(name, None, "xfdesktop to show the plain wallpaper on " + name)
    status, out = run_setup()
    if status != 0 or "output: DUMMY0, %d x %d, primary" % (base.WIDTH, base.HEIGHT) not in out.splitlines():
        raise RuntimeError("the check does not pass naming the primary output DUMMY0:\n" + out)
    session.run_program()
    expect("DUMMY0", session.program_dir, "the dials on the primary output DUMMY0")
    expect("DUMMY1", None, "no dials on DUMMY1")

    status, out = run_setup("--output", "DUMMY1")
    if status != 0 or "output: DUMMY1, %d x %d" % (base.WIDTH, base.HEIGHT) not in out.splitlines():
        raise RuntimeError("--output DUMMY1 did not pass naming it:\n" + out)
    expect("DUMMY1", user_dir, "the dials on DUMMY1 after --output")
    # A later run stamps the chosen output's picture alone.
    for path in pictures.values():
        shutil.copy(session.sample, path)
    session.run_program()
    if Image.open(pictures["DUMMY1"]).convert("RGB") == session.original:
        raise RuntimeError("the next run did not stamp the picture of the chosen output DUMMY1")
    if Image.open(pictures["DUMMY0"]).convert("RGB") != session.original:
        raise RuntimeError("the next run stamped the picture of DUMMY0 too")

    # One picture spanning both monitors is the primary monitor's backdrop, whichever output was
    # chosen; the chosen output decides the part of it that the corner is of.
    wide = wide_picture(session)
    prefix = "/backdrop/screen0/monitorDUMMY0/workspace0/"
    base.xfconf(session, "-p", prefix + "image-style", "-s", "6")
    base.xfconf(session, "-p", prefix + "last-image", "-s", wide)
    for path in pictures.values():
        shutil.copy(session.sample, path)
    status, out = run_setup("--corner", "bottom-right")
    at = (2 * base.WIDTH - base.MARGIN - 3 * 86, base.HEIGHT - base.MARGIN - 86)
    with open(os.path.join(user_dir, "dialset.def")) as placement:
        if status != 0 or placement.read() != "%d\n%d\n" % at or "output: DUMMY1, %d x %d" % (
                base.WIDTH, base.HEIGHT) not in out.splitlines():
            raise RuntimeError("the corner is not that of DUMMY1's part of the spanning picture:\n" + out)
    if Image.open(pictures["DUMMY1"]).convert("RGB") != session.original:
        raise RuntimeError("the run stamped DUMMY1's own backdrop, which spanning does not show")
    layout = screen_check.geometry(session.geometry_tool, user_dir, base.FAKE_DATE)
    problems = []

    def spanning_dials():
        shot = session.screenshot_x("after")
        problems[:] = screen_check.check_dials(shot, user_dir, layout)
        return not problems
    try:
        base.wait_for(spanning_dials, SETTLE_SECONDS, "the dials in DUMMY1's part of the spanning picture")
    except RuntimeError:
        raise RuntimeError("the dials in DUMMY1's part of the spanning picture: " + "; ".join(problems[:3]))


def wide_picture(session):
    """The sample twice side by side, as large as the two outputs together."""
    wide = os.path.join(session.root, "pictures", "wide.bmp")
    os.makedirs(os.path.dirname(wide), exist_ok=True)
    picture = Image.new("RGB", (2 * base.WIDTH, base.HEIGHT))
    picture.paste(session.original, (0, 0))
    picture.paste(session.original, (base.WIDTH, 0))
    picture.save(wide)
    session.hand_over()
    return wide


def test_gnome_span_outputs(session):
    """One picture spanning two monitors under GNOME Shell on X: the dials go within the part that
    the primary output shows, and after calendar-dials-setup --output DUMMY1 --corner bottom-right
    into the bottom-right corner of the part that DUMMY1 shows."""
    session.start_two_outputs()
    session.start_buses()
    setup = base.install_setup(session)
    wide = span_gnome_picture(session, "x11")
    start_gnome_shell(session)
    # The shell's top bar is on the primary output alone.
    expect_span_outputs(session, setup, wide, session.screenshot_x, ("DUMMY0", 0, 0), ("DUMMY1", base.WIDTH, 0),
                        [GNOME_TOP_BAR])


def test_gnome_wayland_outputs(session):
    """The same under GNOME on Wayland: the shell as the compositor on two virtual monitors, which
    it names by connector and lays out itself, and the primary one that its display configuration
    tells."""
    session.start_buses()
    setup = base.install_setup(session)
    wide = span_gnome_picture(session, "wayland")
    screenshot = start_gnome_shell_wayland(session, base.WIDTH, base.HEIGHT, monitors=2)
    monitors = []

    def two_one_primary():
        monitors[:] = mutter_logical_monitors(session)
        return len(monitors) == 2 and sum(monitor[3] for monitor in monitors) == 1
    try:
        base.wait_for(two_one_primary, SETTLE_SECONDS, "the compositor's two monitors")
    except RuntimeError:
        raise RuntimeError("the compositor does not tell two monitors, one of them primary: %s" % monitors)
    primary, other = sorted(monitors, key=lambda monitor: not monitor[3])
    # The top bar and the notice below it are on the primary output alone.
    covered = [(primary[1] + left, primary[2] + top, primary[1] + right, primary[2] + bottom)
               for left, top, right, bottom in gnome_wayland_covered(base.WIDTH)]
    expect_span_outputs(session, setup, wide, screenshot, primary[:3], other[:3], covered)


def span_gnome_picture(session, session_type):
    """The sample twice side by side, spanning the outputs through GNOME's setting; its path."""
    wide = wide_picture(session)
    session.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": session_type,
                        "XDG_SESSION_DESKTOP": "gnome"})
    background = "org.gnome.desktop.background"
    # Both styles' keys, as GNOME's own settings set them when one picture is chosen.
    session.gsettings(background, "picture-uri", file_uri(wide))
    session.gsettings(background, "picture-uri-dark", file_uri(wide))
    session.gsettings(background, "picture-options", "spanned")
    session.gsettings(background, "primary-color", "#000000")
    return wide


def expect_span_outputs(session, setup, wide, screenshot, primary, other, covered):
    """Two outputs of the screen's size, primary and other as (name, x, y), show one picture,
    as large as both, between them; the screenshots show the whole desktop, and the shell keeps
    the boxes of covered. The check names the primary output, and one run puts the dials of the
    program folder's placement within its part; with --output, the check says that they are off
    the other's part, and --corner bottom-right puts them in that part's bottom-right corner."""
    picture = Image.open(wide).convert("RGB")
    user_dir = os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials")

    def run_setup(*arguments):
        result = session.run([setup] + list(arguments), env=session.program_env())
        return result.returncode, result.stdout.decode(errors="replace")

    def expect_dials(dial_folder, layout, covered, what):
        problems = []

        def settled():
            shot = screenshot("after")
            problems[:] = (screen_check.check_dials(shot, dial_folder, layout)
                           + screen_check.check_wallpaper_around(shot, picture, dial_folder, layout,
                                                                 covered=covered))
            return not problems
        try:
            base.wait_for(settled, SETTLE_SECONDS, what)
        except RuntimeError:
            raise RuntimeError("%s: %s" % (what, "; ".join(problems[:3])))

    def part_of(output):
        return (output[1], output[2], output[1] + base.WIDTH, output[2] + base.HEIGHT)

    def within(box, part):
        return part[0] <= box[0] and part[1] <= box[1] and box[2] <= part[2] and box[3] <= part[3]

    first = screen_check.strip_of(session.layout, session.program_dir)
    if not within(first, part_of(primary)):
        raise RuntimeError("the program folder's dials %s are not within the primary output's part %s"
                           % (first, part_of(primary)))
    problems = []

    def plain():
        shot = screenshot("before")
        problems[:] = ([] if screen_check.shows_unstamped(shot, picture, session.program_dir, session.layout)
                       else ["the dials' place is not plain"])
        problems.extend(screen_check.check_wallpaper_around(shot, picture, session.program_dir, session.layout,
                                                            covered=covered))
        return not problems
    try:
        base.wait_for(plain, SETTLE_SECONDS, "the shell to show the picture across both outputs")
    except RuntimeError:
        raise RuntimeError("the shell does not show the picture across both outputs: " + "; ".join(problems[:3]))
    status, out = run_setup()
    if status != 0 or "output: %s, %d x %d, primary" % (primary[0], base.WIDTH, base.HEIGHT) not in out.splitlines():
        raise RuntimeError("the check does not pass naming the primary output %s:\n%s" % (primary[0], out))
    session.run_program()
    expect_dials(session.program_dir, session.layout, covered, "the dials on %s's part" % primary[0])

    # The program folder's 40, 40 lies outside what the other output shows: the check says which
    # corner.
    with open(os.path.join(session.root, "output-only.txt"), "w") as log:
        status, out = run_setup("--output", other[0], "--no-blend")
        log.write(out)
    if status != 1 or "run calendar-dials-setup --corner top-left" not in out:
        raise RuntimeError("the check does not find the dials off %s's part:\n%s" % (other[0], out))
    status, out = run_setup("--corner", "bottom-right")
    at = (other[1] + base.WIDTH - base.MARGIN - 3 * 86, other[2] + base.HEIGHT - base.MARGIN - 86)
    with open(os.path.join(user_dir, "dialset.def")) as placement:
        if status != 0 or placement.read() != "%d\n%d\n" % at:
            raise RuntimeError("the corner is not that of %s's part of the picture:\n%s" % (other[0], out))
    if "output: %s, %d x %d" % (other[0], base.WIDTH, base.HEIGHT) not in out.splitlines():
        raise RuntimeError("the check does not name %s:\n%s" % (other[0], out))
    # The run before left its dials on the BMP picture, at the first place.
    layout = screen_check.geometry(session.geometry_tool, user_dir, base.FAKE_DATE)
    expect_dials(user_dir, layout, list(covered) + [first], "the dials in %s's bottom-right corner" % other[0])


TESTS = {"gnome-light": lambda session: test_gnome(session, False),
         "gnome-dark": lambda session: test_gnome(session, True),
         "gnome-first-use": test_gnome_first_use,
         "gnome-wayland": test_gnome_wayland, "gnome-wayland-first-use": test_gnome_wayland_first_use,
         "plasma": test_plasma, "mate": test_mate, "cinnamon": test_cinnamon,
         "xfdesktop-outputs": test_xfdesktop_outputs, "gnome-span-outputs": test_gnome_span_outputs,
         "gnome-wayland-outputs": test_gnome_wayland_outputs, "plasma-outputs": test_plasma_outputs}

REQUIRED = {
    "gnome-light": ["Xvfb", "gnome-shell", "dbus-daemon", "gsettings", "gdbus", "xdotool", "import", "faketime"],
    "gnome-dark": ["Xvfb", "gnome-shell", "dbus-daemon", "gsettings", "gdbus", "xdotool", "import", "faketime"],
    "gnome-first-use": ["Xvfb", "gnome-shell", "dbus-daemon", "gsettings", "gdbus", "xdotool", "import", "faketime"],
    "gnome-wayland": ["gnome-shell", "dbus-daemon", "gsettings", "gdbus", "gnome-screenshot", "faketime"],
    "gnome-wayland-first-use": ["gnome-shell", "dbus-daemon", "gsettings", "gdbus", "gnome-screenshot", "faketime"],
    "plasma": ["Xvfb", "kactivitymanagerd", "kwin_x11", "plasmashell", "dbus-daemon", "gdbus", "import", "faketime"],
    "mate": ["Xvfb", "caja", "dbus-daemon", "gsettings", "import", "faketime"],
    "plasma-outputs": [XORG, "xrandr", "kactivitymanagerd", "kwin_x11", "plasmashell", "dbus-daemon", "gdbus", "import",
                       "faketime"],
    "gnome-wayland-outputs": ["gnome-shell", "dbus-daemon", "gsettings", "gdbus", "gnome-screenshot", "faketime"],
    "gnome-span-outputs": [XORG, "xrandr", "gnome-shell", "dbus-daemon", "gsettings", "gdbus", "xdotool", "import",
                           "faketime"],
    "xfdesktop-outputs": [XORG, "xrandr", "xfdesktop", "xfwm4", "xfconf-query", "dbus-daemon", "import",
                          "faketime"],
    "cinnamon": [XORG, "cinnamon-session", "cinnamon", "csd-background", "dbus-daemon", "gsettings", "gdbus", "import", "faketime"],
}


if __name__ == "__main__":
    sys.exit(base.main(TESTS, REQUIRED, {name: CShellSession for name in TESTS}, __doc__))

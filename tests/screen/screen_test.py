"""Shows that a desktop really displays the stamped wallpaper after one run of the program.

    /usr/bin/python3 tests/screen/screen_test.py DESKTOP PROGRAM DATA_DIR GEOMETRY_TOOL DRIVER

DESKTOP is feh, feh-blend, pcmanfm, pcmanfm-qt, xfdesktop, sway, or sway-setup for
calendar-dials-setup (from PROGRAM's folder) under sway, sway-outputs for its --output on two
outputs, or feh-first-use and
xfdesktop-first-use for a user's first use of calendar-dials-setup on a JPEG wallpaper
(first_use tells it). The test starts a throwaway session with
the real desktop component showing a copy of the sample wallpaper (as large as the screen, not
scaled), takes a screenshot, runs the built program once at a fixed date (faketime, for the
program only), and looks for that date's dials and hands on the screen, where GEOMETRY_TOOL (the
build tree's calendar-dials-geometry) says the program puts them. The program folder gets the
companion files that the build laid beside PROGRAM. Where the desktop's own program shows the
picture (feh, pcmanfm, sway), a second part changes the picture between the read and the apply
of the backend, which DRIVER (the build tree's desktop_setting_driver) runs apart, and requires
that the user's new choice stays. It exits 0 when they are there, 77 when a component is not
installed (scripts/deps.sh screen installs them), 1 otherwise.
"""

import datetime
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

try:
    from PIL import Image
except ImportError:
    print("Pillow is not installed (python3-pil; scripts/deps.sh screen installs it)")
    sys.exit(1 if os.environ.get("CALENDAR_DIALS_SCREEN_REQUIRED") else 77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_check  # noqa: E402  (beside this file)
import screen_user  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fake_clock  # noqa: E402

WIDTH, HEIGHT = 1280, 720
# A leap day, a Thursday: the 29-day dial and three hands in different directions.
FAKE_DATE = datetime.date(2024, 2, 29)
FAKE_TIME = "2024-02-29 12:00:00"
# sway's file name carries everything that its command parsing and its shell expansion act on.
SWAY_WALLPAPER_NAME = "wall $(touch INJECTED) `id` ${HOME} ~ 'q' \"d\" a;b,c \\ *.bmp"
SKIP = 77

REQUIRED = {
    "feh": ["Xvfb", "feh", "import", "faketime"],
    "feh-blend": ["Xvfb", "feh", "import", "faketime"],
    "pcmanfm": ["Xvfb", "pcmanfm", "import", "faketime"],
    "pcmanfm-qt": ["Xvfb", "pcmanfm-qt", "dbus-run-session", "import", "faketime"],
    "xfdesktop": ["Xvfb", "xfdesktop", "xfwm4", "xfconf-query", "dbus-run-session", "import", "faketime"],
    "sway": ["sway", "swaybg", "swaymsg", "grim", "faketime", "setpriv"],
    "sway-setup": ["sway", "swaybg", "swaymsg", "faketime"],
    "sway-outputs": ["sway", "swaybg", "swaymsg", "grim", "faketime"],
    "feh-first-use": ["Xvfb", "feh", "import", "faketime"],
    "xfdesktop-first-use": ["Xvfb", "xfdesktop", "xfwm4", "xfconf-query", "dbus-daemon", "import", "faketime"],
}


# What the login run hands the systemd user manager for the midnight run's apply step.
SESSION_NAMES = ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY",
                 "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION")


class CSession:
    def __init__(self, root, program, data_dir, geometry_tool):
        self.root = root
        self.processes = []
        self.program_dir = os.path.join(root, "program")
        os.makedirs(self.program_dir)
        shutil.copy(program, self.program_dir)
        self.program = os.path.join(self.program_dir, os.path.basename(program))
        self.program_source = program
        self.geometry_tool = geometry_tool
        # The desktops' modules too: sway's backend and the X screen reader are loaded from here.
        for name in ("tuki.bmp", "hi28.bmp", "hi29.bmp", "hi30.bmp", "hi31.bmp", "yobi.bmp", "dialset.def",
                     "calendar-dials-gsettings.so", "calendar-dials-xfce.so", "calendar-dials-kde.so",
                     "calendar-dials-sway.so", "calendar-dials-xscreen.so"):
            shutil.copy(os.path.join(os.path.dirname(program), name), self.program_dir)
        self.layout = screen_check.geometry(geometry_tool, self.program_dir, FAKE_DATE)
        self.sample = os.path.join(data_dir, "sample-wallpaper.bmp")
        self.original = Image.open(self.sample).convert("RGB")
        assert self.original.size == (WIDTH, HEIGHT)
        home = os.path.join(root, "home")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(root, "run"),
            "TZ": "UTC",
        }
        for folder in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(self.env[folder], exist_ok=True)
        os.chmod(self.env["XDG_RUNTIME_DIR"], 0o700)
        self.faketime = None

    def wallpaper_copy(self, name="my wallpaper.bmp"):
        folder = os.path.join(self.root, "pictures")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        shutil.copy(self.sample, path)
        return path

    def start(self, argv, env=None, **kwargs):
        log_path = os.path.join(self.root, "log-%d-%s.txt" % (len(self.processes), os.path.basename(argv[0])))
        log = open(log_path, "wb")
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True, **kwargs)
        process.log_path = log_path
        self.processes.append(process)
        return process

    def run(self, argv, env=None, timeout=60, preexec_fn=None):
        # Through the fake clock's runner, since the environment may be the program's.
        return fake_clock.run(argv, env or self.env, timeout, preexec_fn=preexec_fn)

    def start_x(self, *extra):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp"] + list(extra)
                   + ["-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT)], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number

    def service_env(self):
        """The midnight run's environment: what the systemd user manager gives every service, and
        the session's names that the login run hands it; the time zone, for the fixed date."""
        names = ("PATH", "HOME", "LANG", "XDG_RUNTIME_DIR", "TZ") + SESSION_NAMES
        return {name: self.env[name] for name in names if name in self.env}

    def program_env(self, base=None):
        env = dict(base if base is not None else self.env)
        env["FAKETIME"] = "@" + FAKE_TIME
        env["FAKETIME_DONT_RESET"] = "1"
        env["LD_PRELOAD"] = faketime_library()
        # A sanitizer build would refuse to start with another library preloaded ahead of its
        # own; other builds ignore the variable.
        asan = os.environ.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
        return env

    def run_program(self, env=None, preexec=None):
        result = fake_clock.run([self.program], env or self.program_env(), 60, preexec_fn=preexec)
        if result.returncode != 0:
            raise RuntimeError("the program exited with %d: %s" % (result.returncode, result.stderr))

    def screenshot_x(self, name):
        path = os.path.join(self.root, name + ".png")
        result = self.run(["import", "-window", "root", path])
        if result.returncode != 0:
            raise RuntimeError("import failed: %s" % result.stderr)
        return Image.open(path).convert("RGB")

    def close(self):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, 15)
            except ProcessLookupError:
                pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
                process.wait()
        # What the session started may outlive the processes started here (a bus's services, a
        # shell's helpers in sessions of their own) and write into the session's folder after it
        # has been removed; every process whose environment names the session's runtime folder
        # is asked to end, given the time to, then killed.
        ended = set(process.pid for process in self.processes)
        for signal in (15, 9):
            for pid in session_processes(self.env["XDG_RUNTIME_DIR"]):
                ended.add(pid)
                try:
                    os.kill(pid, signal)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 30
            while session_processes(self.env["XDG_RUNTIME_DIR"]) and time.monotonic() < deadline:
                time.sleep(0.05)
        # What the session ran under the fake clock has ended now; a process that was ended
        # so, or that gio launched and that then replaced itself (the settings window), could
        # not take its clock away.
        fake_clock.remove_clocks_of_gone(self.clock_owner())
        # A session manager that was ended leaves its ICE socket, named for its number.
        for pid in ended:
            socket = "/tmp/.ICE-unix/%d" % pid
            try:
                if stat.S_ISSOCK(os.lstat(socket).st_mode):
                    os.unlink(socket)
            except FileNotFoundError:
                pass


    def clock_owner(self):
        """The user whose processes make the session's fake clocks."""
        return os.getuid()


def session_processes(runtime):
    """The processes, but this one, whose environment names this runtime folder."""
    own_runtime = b"XDG_RUNTIME_DIR=" + runtime.encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as environ:
                if own_runtime in environ.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            continue
    return found


class CUserSession(CSession):
    """A session whose every process, the X server included, runs as the unprivileged user."""

    def __init__(self, root, program, data_dir, geometry_tool):
        super().__init__(root, program, data_dir, geometry_tool)
        self.uid, self.gid = sway_user()

    def as_user(self):
        if os.getuid() == 0:
            os.setgroups([])
            os.setgid(self.gid)
            os.setuid(self.uid)

    def clock_owner(self):
        return self.uid

    def hand_over(self):
        """Gives everything written so far in the session's folder to the user."""
        if os.getuid() != 0:
            return
        give_to_user(self.root, self.uid, self.gid)

    def start(self, argv, env=None, **kwargs):
        kwargs.setdefault("preexec_fn", self.as_user)
        return super().start(argv, env, **kwargs)

    def run(self, argv, env=None, timeout=60, **kwargs):
        kwargs.setdefault("preexec_fn", self.as_user)
        return super().run(argv, env, timeout, **kwargs)

    def checked(self, argv, env=None):
        result = self.run(argv, env)
        if result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(argv), result.stderr.decode(errors="replace")))
        return result.stdout.decode().strip()

    def run_program(self, env=None, preexec=None):
        super().run_program(env, preexec or self.as_user)

    def start_x(self, *extra):
        self.hand_over()
        super().start_x(*extra)


def faketime_library():
    for candidate in ("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                      "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"):
        if os.path.exists(candidate):
            return candidate
    result = subprocess.run(["dpkg", "-L", "libfaketime"], capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if line.endswith("/libfaketime.so.1"):
            return line
    raise RuntimeError("libfaketime.so.1 not found")


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.25)


def verify(session, take_screenshot, wallpaper):
    """Before the run the screen shows the plain wallpaper, after it today's dials."""
    before = wait_for(lambda: (lambda shot: shot if screen_check.shows_unstamped(shot, session.original, session.program_dir,
                                                                                  session.layout)
                                and not screen_check.check_wallpaper_around(shot, session.original, session.program_dir,
                                                                            session.layout)
                                else None)(take_screenshot("before")), 60, "the desktop to show the wallpaper")
    del before
    yield  # the caller runs the program here
    stamped = Image.open(wallpaper).convert("RGB")
    if stamped == session.original:
        raise RuntimeError("the program left the wallpaper file unchanged")
    problems = []

    def shows_dials():
        shot = take_screenshot("after")
        problems[:] = (screen_check.check_dials(shot, session.program_dir, session.layout)
                       + screen_check.check_wallpaper_around(shot, session.original, session.program_dir,
                                                             session.layout))
        return not problems

    try:
        wait_for(shows_dials, 60, "the dials on screen")
    except RuntimeError:
        raise RuntimeError("the screen does not show the dials: " + "; ".join(problems[:3]))


def test_feh_stamps(session):
    session.start_x()
    wallpaper = session.wallpaper_copy("it's my wallpaper.bmp")
    # feh paints the root window and writes the script that the program reads.
    result = session.run(["feh", "--bg-center", wallpaper])
    if result.returncode != 0:
        raise RuntimeError("feh failed: %s" % result.stderr)
    steps = verify(session, session.screenshot_x, wallpaper)
    next(steps)
    script = open(os.path.join(session.env["HOME"], ".fehbg")).read()
    # As the midnight run: only what the user manager has.
    session.run_program(env=session.program_env(session.service_env()))
    if open(os.path.join(session.env["HOME"], ".fehbg")).read() != script:
        raise RuntimeError("the run rewrote ~/.fehbg")
    next(steps, None)


def test_feh_blend(session):
    """calendar-dials-setup lays the transparent dials onto the picture: the screen shows the
    round dials and their hands on the wallpaper's own pixels, with no tile around them."""
    session.start_x()
    setup_program = install_setup(session)
    wallpaper = session.wallpaper_copy()
    result = session.run(["feh", "--bg-center", wallpaper])
    if result.returncode != 0:
        raise RuntimeError("feh failed: %s" % result.stderr)
    wait_for(lambda: screen_check.shows_unstamped(session.screenshot_x("before"), session.original,
                                                  session.program_dir, session.layout),
             60, "the desktop to show the wallpaper")
    # The setup runs the program once itself, at the fixed date.
    setup = fake_clock.run([setup_program, "--corner", "top-right", "--dial-set", "dark"], session.program_env(),
                           120)
    output = setup.stdout.decode(errors="replace")
    if setup.returncode != 0 or "blend: the dark dial pictures are laid onto the wallpaper" not in output:
        raise RuntimeError("calendar-dials-setup exited with %d: %s" % (setup.returncode, output))
    user_dir = os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials")
    layout = screen_check.geometry(session.geometry_tool, user_dir, FAKE_DATE)
    left, top, right, bottom = screen_check.strip_of(layout, user_dir)
    problems = []

    def shows_blended_dials():
        shot = session.screenshot_x("after")
        problems[:] = (screen_check.check_dials(shot, user_dir, layout)
                       + screen_check.check_wallpaper_around(shot, session.original, user_dir, layout))
        # No tile: the dials' corners, outside the rings, are the picture's own.
        for x, y in ((left, top), (left + 85, top), (right - 1, bottom - 1), (left + 86, bottom - 1)):
            if shot.getpixel((x, y)) != session.original.getpixel((x, y)):
                problems.append("(%d, %d) is %s, not the wallpaper's %s"
                                % (x, y, shot.getpixel((x, y)), session.original.getpixel((x, y))))
        return not problems

    try:
        wait_for(shows_blended_dials, 60, "the blended dials on screen")
    except RuntimeError:
        raise RuntimeError("the screen does not show the blended dials: " + "; ".join(problems[:3]))


def solid_picture(session, colour):
    path = os.path.join(session.root, "pictures", "chosen meanwhile.bmp")
    Image.new("RGB", (WIDTH, HEIGHT), colour).save(path)
    return path


def shows_colour(shot, colour):
    pixels = shot.getdata()
    return sum(1 for pixel in pixels if pixel == colour) > len(pixels) * 9 // 10


def test_feh(session):
    test_feh_stamps(session)
    # The user picks another picture with feh while a run is under way: the apply that follows
    # must not paint the stamped wallpaper over it. Both feh runs end once they have painted.
    colour = (200, 40, 30)
    chosen = solid_picture(session, colour)
    result = session.run(session.driver + ["apply-after", "feh", "--bg-center", chosen], timeout=60)
    if result.returncode != 0:
        raise RuntimeError("the driver failed: %s" % result.stderr)
    if not shows_colour(session.screenshot_x("chosen"), colour):
        raise RuntimeError("the apply painted over the picture chosen meanwhile")


def test_pcmanfm(session):
    session.start_x()
    wallpaper = session.wallpaper_copy()
    config = os.path.join(session.env["XDG_CONFIG_HOME"], "pcmanfm", "LXDE")
    os.makedirs(config)
    # No desktop icons, which would cover the dials at the top left.
    with open(os.path.join(config, "desktop-items-0.conf"), "w") as items:
        items.write("[*]\nwallpaper_mode=center\nwallpaper_common=1\nwallpaper=%s\ndesktop_bg=#000000\n"
                    "show_documents=0\nshow_trash=0\nshow_mounts=0\n" % wallpaper)
    os.makedirs(os.path.join(session.env["HOME"], "Desktop"))
    session.start(["pcmanfm", "--desktop", "--profile", "LXDE"])
    session.env["XDG_CURRENT_DESKTOP"] = "LXDE"
    steps = verify(session, session.screenshot_x, wallpaper)
    next(steps)
    session.run_program()
    next(steps, None)
    pcmanfm_keeps_a_choice_made_meanwhile(session, os.path.join(config, "desktop-items-0.conf"))


def desktop_file_has(path, line):
    with open(path) as items:
        return line in items.read().splitlines()


# The change made between the read and the apply: pcmanfm asked to show another picture, and
# the time it takes to write that choice to its desktop file, which the apply then reads.
PCMANFM_CHOICE = """pcmanfm --set-wallpaper="$1" || exit 1
deadline=$(($(date +%s) + 60))
until grep -qxF "wallpaper=$1" "$2"; do
    [ "$(date +%s)" -lt "$deadline" ] || exit 1
    sleep 0.2
done
"""


def pcmanfm_keeps_a_choice_made_meanwhile(session, items):
    """The user picks another picture with pcmanfm while a run is under way: the apply must not
    ask pcmanfm for the stamped wallpaper again. pcmanfm takes a request in its own time, so a
    request that it carries out after any the apply made, one that shows in its desktop file,
    tells when it has settled."""
    colour = (30, 160, 40)
    chosen = solid_picture(session, colour)
    result = session.run(session.driver + ["apply-after", "sh", "-c", PCMANFM_CHOICE, "sh", chosen, items])
    if result.returncode != 0:
        raise RuntimeError("the driver failed: %s" % result.stderr)
    result = session.run(["pcmanfm", "--wallpaper-mode=fit"])
    if result.returncode != 0:
        raise RuntimeError("pcmanfm --wallpaper-mode failed: %s" % result.stderr)
    wait_for(lambda: desktop_file_has(items, "wallpaper_mode=fit"), 60, "pcmanfm to take the last request")
    if not desktop_file_has(items, "wallpaper=" + chosen):
        raise RuntimeError("the apply asked pcmanfm for the stamped wallpaper over the picture chosen meanwhile")
    wait_for(lambda: shows_colour(session.screenshot_x("chosen"), colour), 60, "the picture chosen meanwhile on screen")


def start_session_bus(session):
    read_end, write_end = os.pipe()
    session.start(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_end],
                  pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as addresses:
        address = addresses.readline().strip()
    if not address:
        raise RuntimeError("the session bus did not start")
    session.env["DBUS_SESSION_BUS_ADDRESS"] = address


def test_pcmanfm_qt(session):
    session.start_x()
    start_session_bus(session)
    wallpaper = session.wallpaper_copy()
    config = os.path.join(session.env["XDG_CONFIG_HOME"], "pcmanfm-qt", "lxqt")
    os.makedirs(config)
    with open(os.path.join(config, "settings.conf"), "w") as settings:
        settings.write("[Desktop]\nWallpaperMode=center\nWallpaper=%s\nBgColor=#000000\n"
                       "DesktopShortcuts=@Invalid()\n" % wallpaper)
    os.makedirs(os.path.join(session.env["HOME"], "Desktop"))
    session.env["QT_QPA_PLATFORM"] = "xcb"
    session.start(["pcmanfm-qt", "--desktop", "--profile=lxqt"])
    session.env["XDG_CURRENT_DESKTOP"] = "LXQt"
    steps = verify(session, session.screenshot_x, wallpaper)
    next(steps)
    session.run_program()
    next(steps, None)


def xfconf(session, *arguments):
    result = session.run(["xfconf-query", "-c", "xfce4-desktop"] + list(arguments))
    if result.returncode != 0:
        raise RuntimeError("xfconf-query %s failed: %s" % (" ".join(arguments), result.stderr))
    return result.stdout.decode().strip()


def test_xfdesktop(session):
    session.start_x()
    start_session_bus(session)
    wallpaper = session.wallpaper_copy()
    session.env["XDG_CURRENT_DESKTOP"] = "XFCE"
    # Xvfb names its one output "screen". Centred, and no icons over the dials.
    base = "/backdrop/screen0/monitorscreen/workspace0/"
    xfconf(session, "-n", "-p", base + "last-image", "-t", "string", "-s", wallpaper)
    xfconf(session, "-n", "-p", base + "image-style", "-t", "int", "-s", "1")
    xfconf(session, "-n", "-p", "/desktop-icons/style", "-t", "int", "-s", "0")
    session.start(["xfwm4", "--compositor=off"])
    session.start(["xfdesktop"])
    steps = verify(session, session.screenshot_x, wallpaper)
    next(steps)
    session.run_program()
    next(steps, None)
    if xfconf(session, "-p", base + "last-image") != wallpaper:
        raise RuntimeError("the setting no longer names the wallpaper")


def sway_user():
    """The unprivileged user that sway runs as: this one, or under root the tests' own."""
    return screen_user.lookup()


def sway_escape(path):
    """The name in the configuration as a user would escape it for sway and its shell expansion:
    a backslash before each special character, doubled where sway's reading of the file takes
    one away (before a backslash, a quote or a question mark)."""
    def escape(c):
        if c.isalnum() or c in "/._-":
            return c
        return ("\\\\" if c in "\\'\"?" else "") + "\\" + c
    return "".join(escape(c) for c in path)


def give_to_user(root, uid, gid):
    """Gives a session's folder and everything in it to the user. Programs of the session that
    already run may add and remove files meanwhile (locks, caches); one that is gone needs no
    owner."""
    for folder, _, files in os.walk(root):
        for path in [folder] + [os.path.join(folder, name) for name in files]:
            try:
                os.chown(path, uid, gid, follow_symlinks=False)
            except FileNotFoundError:
                pass
    os.chmod(root, 0o755)


def sway_config_text(lines):
    """A sway configuration: the headless output at the screen's size, then these lines."""
    return "output HEADLESS-1 resolution %dx%d\n" % (WIDTH, HEIGHT) + "".join(line + "\n" for line in lines)


def start_sway(session, lines, outputs=1):
    """Headless sway, as the unprivileged user, with a configuration of these lines and this many
    headless outputs. Returns the function that drops to that user, the one that takes a
    screenshot (of one output, where one is named), and sway's process."""
    uid, gid = sway_user()
    config = os.path.join(session.env["XDG_CONFIG_HOME"], "sway")
    os.makedirs(config)
    with open(os.path.join(config, "config"), "w") as text:
        text.write(sway_config_text(lines))
    give_to_user(session.root, uid, gid)

    def as_user():
        if os.getuid() == 0:
            os.setgroups([])
            os.setgid(gid)
            os.setuid(uid)

    env = dict(session.env)
    env.update({"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
                "WLR_HEADLESS_OUTPUTS": str(outputs)})
    sway = session.start(["sway"], env=env, preexec_fn=as_user)
    runtime = session.env["XDG_RUNTIME_DIR"]
    socket = wait_for(lambda: next((os.path.join(runtime, name) for name in os.listdir(runtime)
                                    if name.startswith("sway-ipc.")), None), 60, "sway's socket")
    wayland = wait_for(lambda: next((name for name in os.listdir(runtime)
                                     if name.startswith("wayland-") and not name.endswith(".lock")), None),
                       60, "sway's Wayland socket")
    session.env.update({"SWAYSOCK": socket, "WAYLAND_DISPLAY": wayland, "XDG_CURRENT_DESKTOP": "sway"})
    # The sockets are there before sway serves them: on a busy machine its start goes on for
    # seconds after, and a test's first request would meet the program's own few seconds' limit.
    wait_for(lambda: subprocess.run(["swaymsg", "-t", "get_version"], env=session.env, capture_output=True,
                                    timeout=60).returncode == 0, 60, "sway to answer on its socket")

    def screenshot(name, output=None):
        path = os.path.join(session.root, name + ".png")
        result = subprocess.run(["grim"] + (["-o", output] if output else []) + [path], env=session.env,
                                capture_output=True, timeout=60, preexec_fn=as_user)
        if result.returncode != 0:
            raise RuntimeError("grim failed: %s" % result.stderr)
        return Image.open(path).convert("RGB")

    return as_user, screenshot, sway


def swaybg_images(session):
    """The process ids of the background programs that this sway started (they run in this
    session's runtime folder), and the output and file name of each background they show, each
    name as one argument."""
    pids, shown = [], []
    own_runtime = b"XDG_RUNTIME_DIR=" + session.env["XDG_RUNTIME_DIR"].encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as environ:
                variables = environ.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                argv = cmdline.read().split(b"\0")
        except OSError:
            continue
        if own_runtime in variables and os.path.basename(argv[0]) == b"swaybg":
            pids.append(pid)
            output = None
            for i, word in enumerate(argv[:-1]):
                if word == b"-o":
                    output = argv[i + 1].decode(errors="replace")
                elif word == b"-i":
                    shown.append((output, argv[i + 1]))
    return pids, shown


def test_sway(session):
    wallpaper = session.wallpaper_copy(SWAY_WALLPAPER_NAME)
    pictures = os.path.dirname(wallpaper)
    def config_lines(picture):
        return ["set $mode center", "output * bg %s $mode" % sway_escape(picture)]
    as_user, screenshot, sway = start_sway(session, config_lines(wallpaper))
    config = os.path.join(session.env["XDG_CONFIG_HOME"], "sway")
    runtime = session.env["XDG_RUNTIME_DIR"]
    steps = verify(session, screenshot, wallpaper)
    next(steps)
    # As the midnight run: only what the user manager has, without the session's desktop name.
    session.run_program(env=session.program_env(session.service_env()), preexec=as_user)
    next(steps, None)
    if os.path.exists(os.path.join(pictures, "INJECTED")) or os.path.exists("INJECTED"):
        raise RuntimeError("a part of the file name was run as a command")
    # The background program that this sway started again has the very file name, for each
    # output.
    shown = [image for _, image in swaybg_images(session)[1]]
    if not shown or any(image != wallpaper.encode() for image in shown):
        raise RuntimeError("swaybg shows %r, not %r" % (shown, wallpaper))

    # The user edits the configuration and reloads it while a run is under way: the apply must
    # not give the output the stamped wallpaper again.
    colour = (40, 60, 190)
    chosen = solid_picture(session, colour)
    result = session.run(session.driver + ["apply-after", "sh", "-c", SWAY_CHOICE, "sh",
                          sway_config_text(config_lines(chosen)),
                          os.path.join(config, "config"), os.path.basename(chosen).split()[-1]],
                         preexec_fn=as_user)
    if result.returncode != 0:
        raise RuntimeError("the driver failed: %s" % result.stderr)
    shown = wait_for(lambda: settled_swaybg(runtime, sway.pid), 60, "sway's one background program")
    if not shown or any(image != chosen.encode() for image in shown):
        raise RuntimeError("swaybg shows %r, not the picture chosen meanwhile" % shown)
    wait_for(lambda: shows_colour(screenshot("chosen"), colour), 60, "the picture chosen meanwhile on screen")


# The change made between the read and the apply: the configuration rewritten and reloaded, and
# the time sway takes to hold the new text, which the apply then reads.
SWAY_CHOICE = """printf '%s' "$1" > "$2" && swaymsg reload > /dev/null || exit 1
deadline=$(($(date +%s) + 60))
until swaymsg -t get_config --raw | grep -qF "$3"; do
    [ "$(date +%s)" -lt "$deadline" ] || exit 1
    sleep 0.2
done
"""


def settled_swaybg(runtime, sway_pid):
    """The pictures of sway's background program once exactly one runs: None while another
    process that this sway started (one on its way to become the next swaybg, or the one before
    it on its way out) is there too. sway starts the next one before it answers a command, so a
    command that changed the background is never missed."""
    started = []
    own_runtime = b"XDG_RUNTIME_DIR=" + runtime.encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == sway_pid:
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as environ:
                variables = environ.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                argv = cmdline.read().split(b"\0")
        except OSError:
            continue
        if own_runtime in variables:
            started.append(argv)
    if len(started) != 1 or os.path.basename(started[0][0]) != b"swaybg":
        return None
    argv = started[0]
    return [argv[i + 1] for i, word in enumerate(argv[:-1]) if word == b"-i"]


def test_sway_setup(session):
    """calendar-dials-setup under sway: --convert shows the copy in the running session and
    prints the configuration line that keeps it, which sway then reads as the very file; and
    --corner takes the output's size and the fill mode."""
    folder = os.path.join(session.root, "pictures")
    os.makedirs(folder)
    original = os.path.join(folder, SWAY_WALLPAPER_NAME[:-len(".bmp")] + ".png")
    Image.new("RGB", (400, 300), (30, 90, 150)).save(original, "PNG")
    setup = install_setup(session)
    as_user, _, _ = start_sway(session, ["output * bg %s fill" % sway_escape(original)])
    copy = os.path.join(session.env["XDG_DATA_HOME"], "calendar-dials",
                        os.path.basename(original)[:-len(".png")] + ".bmp")

    def run_setup(*arguments):
        result = fake_clock.run([setup] + list(arguments), session.program_env(), 120, preexec_fn=as_user)
        return result.returncode, result.stdout.decode(errors="replace")

    def shows(path):
        """Whether the output shows this file: the background for it by name, else that for
        every output."""
        shown = dict(swaybg_images(session)[1])
        return shown.get("HEADLESS-1", shown.get("*")) == path.encode()

    wait_for(lambda: shows(original), 60, "swaybg to show the original %r, not %r"
             % (original, swaybg_images(session)))
    status, out = run_setup("--convert")
    if "screen: fitting fill, size %d x %d" % (WIDTH, HEIGHT) not in out:
        raise RuntimeError("the check does not tell sway's fitting and output size:\n" + out)
    lines = out.splitlines()
    marker = next((i for i, line in enumerate(lines) if line.startswith("convert: the running session shows")), None)
    if marker is None or marker + 1 >= len(lines) or not lines[marker + 1].startswith("output * bg "):
        raise RuntimeError("no configuration line printed:\n" + out)
    line = lines[marker + 1]
    wait_for(lambda: shows(copy), 60, "swaybg to show the copy %r, not %r, after:\n%s" % (copy, swaybg_images(session), out))

    # The printed line in place of the user's: after a reload, a new background program shows
    # the very file that it names.
    before, _ = swaybg_images(session)
    with open(os.path.join(session.env["XDG_CONFIG_HOME"], "sway", "config"), "w") as text:
        text.write(sway_config_text([line]))
    reload = subprocess.run(["swaymsg", "reload"], env=session.env, capture_output=True, timeout=60,
                            preexec_fn=as_user)
    if reload.returncode != 0:
        raise RuntimeError("swaymsg reload failed: %s" % reload.stderr)
    wait_for(lambda: not set(swaybg_images(session)[0]) & set(before) and shows(copy), 60,
             "a new swaybg to show the copy after the reload")

    # The copy is the picture as the output shows it, so the corner is the output's own.
    status, out = run_setup("--corner", "bottom-right")
    if status != 0:
        raise RuntimeError("the setup after the reload exited with %d:\n%s" % (status, out))
    with open(os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials", "dialset.def")) as placement:
        at = (WIDTH - MARGIN - 3 * 86, HEIGHT - MARGIN - 86)
        if placement.read() != "%d\n%d\n" % at:
            raise RuntimeError("the corner is not that of the part that the output shows:\n" + out)
    stamped = Image.open(copy).convert("RGB")
    if stamped.size != (WIDTH, HEIGHT):
        raise RuntimeError("the copy is %d x %d, not the output's size" % stamped.size)
    # The dials laid onto the picture, which the setup wrote into the user's folder.
    month = Image.open(os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials", "tuki.bmp")).convert("RGB")
    for dx, dy in ((0, 0), (85, 0), (0, 85), (85, 85)):
        if stamped.getpixel((at[0] + dx, at[1] + dy)) != month.getpixel((dx, dy)):
            raise RuntimeError("the copy has no month dial at %d, %d" % at)
    if os.path.exists(os.path.join(folder, "INJECTED")) or os.path.exists("INJECTED"):
        raise RuntimeError("a part of the file name was run as a command")


def sway_outputs(session, as_user):
    """The names of sway's active outputs, the focused one first: the one that the user looks at,
    since sway has no primary output."""
    result = subprocess.run(["swaymsg", "-t", "get_outputs", "--raw"], env=session.env, capture_output=True,
                            timeout=60, preexec_fn=as_user)
    if result.returncode != 0:
        raise RuntimeError("swaymsg -t get_outputs failed: %s" % result.stderr)
    outputs = [output for output in json.loads(result.stdout) if output.get("active")]
    outputs.sort(key=lambda output: not output.get("focused"))
    return [output["name"] for output in outputs]


def test_sway_outputs(session):
    """Two outputs with a picture each: the dials go onto the picture of the focused output, and
    after calendar-dials-setup --output onto the other's, in the setup's run and in every later
    run of the program, which reads the choice as the midnight run does."""
    setup = install_setup(session)
    pictures = {name: session.wallpaper_copy("wall %s.bmp" % name) for name in ("HEADLESS-1", "HEADLESS-2")}
    lines = ["output HEADLESS-2 resolution %dx%d position %d 0" % (WIDTH, HEIGHT, WIDTH),
             "output HEADLESS-1 position 0 0"]
    lines += ["output %s bg %s center" % (name, sway_escape(path)) for name, path in sorted(pictures.items())]
    as_user, screenshot, _ = start_sway(session, lines, outputs=2)
    names = wait_for(lambda: (lambda found: found if len(found) == 2 else None)(sway_outputs(session, as_user)),
                     60, "sway's two outputs")
    primary, other = names
    user_dir = os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials")

    def run_setup(*arguments):
        result = fake_clock.run([setup] + list(arguments), session.program_env(), 120, preexec_fn=as_user)
        return result.returncode, result.stdout.decode(errors="replace")

    def shows(output, dial_folder):
        """Problems of the output's screenshot: the dials (these pictures) and the plain wallpaper
        around them, or with no dial folder, the plain wallpaper alone."""
        shot = screenshot("after-" + output, output)
        if dial_folder is None:
            return ([] if screen_check.shows_unstamped(shot, session.original, session.program_dir, session.layout)
                    else ["the dials' place is not plain"])
        return (screen_check.check_dials(shot, dial_folder, session.layout)
                + screen_check.check_wallpaper_around(shot, session.original, session.program_dir, session.layout))

    def expect(output, dial_folder, what):
        problems = []

        def settled():
            problems[:] = shows(output, dial_folder)
            return not problems
        try:
            wait_for(settled, 60, what)
        except RuntimeError:
            raise RuntimeError("%s: %s" % (what, "; ".join(problems[:3])))

    for name in names:
        expect(name, None, "the plain wallpaper on " + name)
    status, out = run_setup()
    if status != 0 or "output: %s, %d x %d, primary" % (primary, WIDTH, HEIGHT) not in out.splitlines():
        raise RuntimeError("the check does not pass naming the focused output %s:\n%s" % (primary, out))

    # The midnight run, with only what the user manager has: the focused output's picture.
    session.run_program(env=session.program_env(session.service_env()), preexec=as_user)
    expect(primary, session.program_dir, "the dials on the focused output " + primary)
    expect(other, None, "no dials on " + other)
    if Image.open(pictures[other]).convert("RGB") != session.original:
        raise RuntimeError("the run stamped the picture of %s too" % other)

    status, out = run_setup("--output", other)
    if status != 0 or "output: %s, %d x %d" % (other, WIDTH, HEIGHT) not in out.splitlines():
        raise RuntimeError("--output %s did not pass naming it:\n%s" % (other, out))
    # The setup laid the dials onto that picture and ran the program once.
    expect(other, user_dir, "the dials on %s after --output" % other)

    # Later runs keep the choice: with both pictures plain again, the midnight run stamps only
    # the chosen output's.
    for path in pictures.values():
        shutil.copy(session.sample, path)
    session.run_program(env=session.program_env(session.service_env()), preexec=as_user)
    if Image.open(pictures[other]).convert("RGB") == session.original:
        raise RuntimeError("the midnight run did not stamp the picture of the chosen output " + other)
    if Image.open(pictures[primary]).convert("RGB") != session.original:
        raise RuntimeError("the midnight run stamped the picture of %s, not only the chosen one's" % primary)

    # A chosen output that is gone: the dials go to the focused one's picture, and the check
    # says so with the command that makes it the choice.
    status, _ = run_setup("--output", "HEADLESS-9")
    if status == 0:
        raise RuntimeError("--output took an output that is not there")
    with open(os.path.join(user_dir, "output.txt"), "w") as choice:
        choice.write("HEADLESS-9\n")
    status, out = run_setup()
    if status != 1 or "run calendar-dials-setup --output %s" % primary not in out:
        raise RuntimeError("the check does not name the output that is gone:\n" + out)


def install_setup(session):
    """Lays calendar-dials-setup, the encoders' module and the dial sets beside the program, as
    the install does, and returns the setup's path."""
    built = os.path.dirname(session.program_source)
    for name in ("calendar-dials-setup", "calendar-dials-encoders.so"):
        shutil.copy(os.path.join(built, name), session.program_dir)
    shutil.copytree(os.path.join(built, "dial-sets"), os.path.join(session.program_dir, "dial-sets"))
    return os.path.join(session.program_dir, "calendar-dials-setup")


# Two decoders of one JPEG file may round its pixels differently; dials and a picture differ by
# far more.
JPEG_TOLERANCE = 8
# --corner's margin when none is given.
MARGIN = 40


def jpeg_wallpaper(session):
    """The sample picture as a JPEG of the screen's size, the kind of wallpaper most users have."""
    folder = os.path.join(session.root, "pictures")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "my photo.jpg")
    session.original.save(path, "JPEG", quality=90)
    return path


def far_from(image, picture, skip=()):
    """Where image, at every 7th pixel outside the boxes (left, top, right, bottom) of skip, is
    further than the JPEG tolerance from picture in a channel; None where it nowhere is."""
    for y in range(0, picture.height, 7):
        for x in range(0, picture.width, 7):
            if any(box[0] <= x < box[2] and box[1] <= y < box[3] for box in skip):
                continue
            shown, wanted = image.getpixel((x, y))[:3], picture.getpixel((x, y))
            if max(abs(a - b) for a, b in zip(shown, wanted)) > JPEG_TOLERANCE:
                return "(%d, %d) is %s, the picture %s" % (x, y, shown, wanted)
    return None


def program_folder_read_only(session):
    """The program folder as an install leaves it to the user: readable, and nothing in it
    writable. Returns the function that gives it back for the clean-up."""
    session.hand_over()
    folders = []
    for folder, _, files in os.walk(session.program_dir):
        folders.append(folder)
        for path in [folder] + [os.path.join(folder, name) for name in files]:
            if os.getuid() == 0:
                os.chown(path, 0, 0)
            if path != folder:
                os.chmod(path, os.stat(path).st_mode & 0o555)
    for folder in folders:
        os.chmod(folder, 0o555)

    def give_back():
        for folder in folders:
            os.chmod(folder, 0o755)
    return give_back


def setup_command(session):
    """The setup as the session's user runs it: its exit status and what it printed."""
    def setup(*arguments):
        result = session.run([os.path.join(session.program_dir, "calendar-dials-setup")] + list(arguments),
                             env=session.program_env(), timeout=120)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")
    return setup


def tile_around(shot, copy, dial_dir, layout):
    """Problems where a corner of the dial strip, outside the rings, does not continue the picture
    beside it: a square tile of the set's own background. The copy is stamped inside the strip,
    so each corner is held to the copy's pixel just outside it."""
    left, top, right, bottom = screen_check.strip_of(layout, dial_dir)
    problems = []
    for (x, y), (nx, ny) in (((left, top), (left - 2, top - 2)), ((left + 85, top), (left + 85, top - 2)),
                             ((right - 1, bottom - 1), (right + 1, bottom + 1)),
                             ((left + 86, bottom - 1), (left + 86, bottom + 1))):
        shown = shot.getpixel((x, y))[:3]
        beside = copy.getpixel((min(max(nx, 0), copy.width - 1), min(max(ny, 0), copy.height - 1)))
        if max(abs(a - b) for a, b in zip(shown, beside)) > 48:
            problems.append("the dials' corner (%d, %d) is %s, a tile beside the picture's %s"
                            % (x, y, shown, beside))
    return problems


def expect_dials_and_a_passing_check(setup, screenshot, copy, user_dir, layout, covered, photo, photo_bytes,
                                     not_shown, check_after, blended=False):
    """The end of a first use: the screen shows today's dials where the layout puts them and the
    copy everywhere else, the check then passes, and the photo is as it was. user_dir is the
    folder of the dial pictures that the picture takes; blended, that they were laid onto it, so
    that no tile shows around the dials."""
    problems = []

    def shows_dials():
        shot = screenshot("after")
        problems[:] = (screen_check.check_dials(shot, user_dir, layout)
                       + screen_check.check_wallpaper_around(shot, copy, user_dir, layout, covered=covered)
                       + (tile_around(shot, copy, user_dir, layout) if blended else []))
        return not problems
    try:
        wait_for(shows_dials, 60, "the dials on screen")
    except RuntimeError:
        raise RuntimeError(not_shown + ": " + "; ".join(problems[:3]))

    status, out = setup()
    if status != 0:
        raise RuntimeError("%s exited with %d:\n%s" % (check_after, status, out))
    with open(photo, "rb") as original:
        if original.read() != photo_bytes:
            raise RuntimeError("the setup changed the photo itself")


def first_use(session, photo, screenshot, fitting, covered=()):
    """The first use as the README tells it, by the unprivileged user, whose desktop shows the
    JPEG photo through its own setting at its own fitting (the picture is as large as the screen,
    so that every fitting shows it 1:1): the check says why a run would do nothing and names
    --convert; --convert, then --corner bottom-right; then the screen shows today's dials and
    hands MARGIN pixels from the bottom-right corner of the converted copy, and the picture
    everywhere else but the shell's own panels (covered). No step writes the program folder."""
    decoded = Image.open(photo).convert("RGB")
    with open(photo, "rb") as original:
        photo_bytes = original.read()
    give_back = program_folder_read_only(session)
    try:
        problem = []

        def shows_photo():
            problem[:] = [far_from(screenshot("before"), decoded, covered)]
            return problem[0] is None
        try:
            wait_for(shows_photo, 60, "the desktop to show the photo")
        except RuntimeError:
            raise RuntimeError("the desktop does not show the photo: %s" % problem[0])

        setup = setup_command(session)

        status, out = setup()
        if status != 1 or not any(line.startswith("problem: ") and "--convert" in line for line in out.splitlines()):
            raise RuntimeError("the check of a JPEG wallpaper exited with %d and names no --convert:\n%s"
                               % (status, out))
        if "screen: fitting %s, size %d x %d" % (fitting, WIDTH, HEIGHT) not in out:
            raise RuntimeError("the check does not tell the fitting %s and the screen:\n%s" % (fitting, out))
        status, out = setup("--convert")
        if status != 0:
            raise RuntimeError("--convert exited with %d:\n%s" % (status, out))
        status, out = setup("--corner", "bottom-right")
        if status != 0:
            raise RuntimeError("--corner bottom-right exited with %d:\n%s" % (status, out))
        copy_path = os.path.join(session.env["XDG_DATA_HOME"], "calendar-dials", "my photo.bmp")
        copy = Image.open(copy_path).convert("RGB")

        user_dir = os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials")
        layout = screen_check.geometry(session.geometry_tool, user_dir, FAKE_DATE)
        strip = screen_check.strip_of(layout, user_dir)
        if strip[2:] != (WIDTH - MARGIN, HEIGHT - MARGIN):
            raise RuntimeError("the dials end at %s, not %d pixels from the bottom-right corner:\n%s"
                               % (strip[2:], MARGIN, out))
        # The copy is the photo but for today's dials: none left where --convert's run put them.
        wrong = far_from(copy, decoded, (strip,))
        if wrong:
            raise RuntimeError("the converted copy is not the photo outside the dials: " + wrong)
        expect_dials_and_a_passing_check(setup, screenshot, copy, user_dir, layout, covered, photo, photo_bytes,
                                         "the screen does not show the dials", "the check after the setup")
    finally:
        give_back()


def large_jpeg_wallpaper(session):
    """The sample picture as a square JPEG twice the screen's width, as large as the pictures
    that desktops bring: under zoom the screen shows it, and dials stamped on it, at half size."""
    folder = os.path.join(session.root, "pictures")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "my photo.jpg")
    session.original.resize((2 * WIDTH, 2 * WIDTH)).save(path, "JPEG", quality=90)
    return path


def fix_first_use(session, photo, screenshot, fitting, covered=(), afterwards=None, own_style=None,
                  screen=(WIDTH, HEIGHT)):
    """The first use as the README starts it, with the one command --fix, on a photo larger than
    the screen (of the size `screen`): the check exits 1 and names --fix; --fix exits 0; the copy
    is the screen's size, and the screen shows it one for one, with the dials and hands at their
    own size (3 x 86 pixels by 86) where the program puts them; the check then exits 0, and the
    photo is as it was. No step writes the program folder. afterwards, where given, goes on from
    there with the setup command, the user's folder and the dials' layout. own_style names the
    style of the shown picture of a pair of two files, whose dials are laid onto it in that
    style's folder."""
    with open(photo, "rb") as original:
        photo_bytes = original.read()
    give_back = program_folder_read_only(session)
    try:
        setup = setup_command(session)

        status, out = setup()
        if status != 1 or "calendar-dials-setup --fix" not in out:
            raise RuntimeError("the check of a large JPEG wallpaper exited with %d and names no --fix:\n%s"
                               % (status, out))
        if "screen: fitting %s, size %d x %d" % ((fitting,) + tuple(screen)) not in out:
            raise RuntimeError("the check does not tell the fitting %s and the screen:\n%s" % (fitting, out))
        status, out = setup("--fix")
        if status != 0:
            raise RuntimeError("--fix exited with %d:\n%s" % (status, out))
        copy_path = os.path.join(session.env["XDG_DATA_HOME"], "calendar-dials", "my photo.bmp")
        copy = Image.open(copy_path).convert("RGB")
        if copy.size != tuple(screen):
            raise RuntimeError("the copy is %d x %d, not the screen's size:\n%s" % (copy.size + (out,)))

        user_dir = os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials")
        placement = user_dir if os.path.exists(os.path.join(user_dir, "dialset.def")) else session.program_dir
        layout = screen_check.geometry(session.geometry_tool, placement, FAKE_DATE)
        # A picture of a pair takes the dials laid onto it in the folder of its style.
        dial_dir = os.path.join(user_dir, own_style) if own_style else user_dir
        expect_dials_and_a_passing_check(setup, screenshot, copy, dial_dir, layout, covered, photo, photo_bytes,
                                         "the screen does not show the dials one for one", "the check after --fix",
                                         blended=own_style is not None)
        if afterwards:
            afterwards(setup, user_dir, layout)
    finally:
        give_back()


def test_feh_first_use(session):
    session.start_x()
    install_setup(session)
    photo = jpeg_wallpaper(session)
    session.hand_over()
    # feh's fill, the fitting that most feh users choose.
    session.checked(["feh", "--bg-fill", photo])
    first_use(session, photo, session.screenshot_x, "--bg-fill")


def test_xfdesktop_first_use(session):
    session.start_x()
    start_session_bus(session)
    install_setup(session)
    photo = jpeg_wallpaper(session)
    session.hand_over()
    session.env["XDG_CURRENT_DESKTOP"] = "XFCE"
    # Zoomed, xfdesktop's own default, and no icons over the dials.
    base = "/backdrop/screen0/monitorscreen/workspace0/"
    xfconf(session, "-n", "-p", base + "last-image", "-t", "string", "-s", photo)
    xfconf(session, "-n", "-p", base + "image-style", "-t", "int", "-s", "5")
    xfconf(session, "-n", "-p", "/desktop-icons/style", "-t", "int", "-s", "0")
    session.start(["xfwm4", "--compositor=off"])
    session.start(["xfdesktop"])
    first_use(session, photo, session.screenshot_x, "zoomed")


TESTS = {"feh": test_feh, "feh-blend": test_feh_blend, "pcmanfm": test_pcmanfm, "pcmanfm-qt": test_pcmanfm_qt,
         "xfdesktop": test_xfdesktop, "sway": test_sway, "sway-setup": test_sway_setup,
         "sway-outputs": test_sway_outputs,
         "feh-first-use": test_feh_first_use, "xfdesktop-first-use": test_xfdesktop_first_use}
# The first use runs every process as the unprivileged user; the others as whoever runs them.
SESSION_TYPES = {"feh-first-use": CUserSession, "xfdesktop-first-use": CUserSession}


def main(tests=TESTS, required=REQUIRED, session_types=SESSION_TYPES, usage=__doc__):
    if len(sys.argv) != 6 or sys.argv[1] not in tests:
        print(usage.strip(), file=sys.stderr)
        return 2
    desktop, program, data_dir, geometry_tool, driver = sys.argv[1:]
    missing = [name for name in required[desktop] if shutil.which(name) is None]
    if missing:
        print("not installed: %s (scripts/deps.sh screen installs them)" % " ".join(missing))
        return 1 if os.environ.get("CALENDAR_DIALS_SCREEN_REQUIRED") else SKIP
    root = tempfile.mkdtemp(prefix="calendar-dials-screen-%s-" % desktop)
    session = session_types.get(desktop, CSession)(root, os.path.abspath(program), os.path.abspath(data_dir),
                                                   os.path.abspath(geometry_tool))
    # A copy in the session's folder, with the modules there: the session's user may not be able
    # to enter the build tree (a checkout in root's home).
    shutil.copy(driver, session.program_dir)
    session.driver = [os.path.join(session.program_dir, os.path.basename(driver)),
                      "--program-folder", session.program_dir + "/"]
    keep = os.environ.get("CALENDAR_DIALS_KEEP_SCREEN")
    try:
        tests[desktop](session)
        print("%s shows today's dials: %s" % (desktop, os.path.join(root, "after.png")))
        return 0
    except (RuntimeError, subprocess.SubprocessError, OSError) as error:
        print("FAILED (%s): %s" % (desktop, error))
        for name in sorted(os.listdir(root)):
            if name.startswith("log-"):
                with open(os.path.join(root, name), "rb") as log:
                    print("--- %s\n%s" % (name, log.read()[-2000:].decode(errors="replace")))
        keep = True
        return 1
    finally:
        session.close()
        if keep:
            print("session kept in " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

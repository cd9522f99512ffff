"""The settings window in a real GNOME Shell, used as a screen reader user uses it.

    /usr/bin/python3 tests/screen/settings_test.py gnome-settings|gnome-login-notice PROGRAM DATA_DIR GEOMETRY_TOOL DRIVER

As shells.py does for the shell itself, the test starts a throwaway GNOME Shell under Xvfb, every
process as the unprivileged user, with a private session bus (on which the accessibility bus is
started as on a login) and a stand-in for the system bus. The shell shows a JPEG photo of the
screen's size through its own setting at its default fitting. calendar-dials-settings, laid
beside the program with calendar-dials-setup as the install lays them, is opened from its
desktop entry and driven through the accessibility bus (settings_atspi.py, as the user): its
verdict says that the dials would not show and offers a fix; the fix is pressed, then the
bottom-right corner and the dark dials are chosen and applied. Then the placement file puts the
dials 40 pixels from the bottom-right corner, the dial-set record names the dark set, the
screenshot shows today's dials there with the converted copy around them, and the window,
opened again, shows a verdict without a problem. gnome-login-notice runs the login notice on the
JPEG wallpaper instead, as test_gnome_login_notice tells. Exits 0, 77 (not installed) or 1.
"""

import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_check  # noqa: E402  (beside this file)
import screen_test as base  # noqa: E402
import shells  # noqa: E402

from PIL import Image  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "settings_atspi.py")
APP_ID = "io.github.calendar_dials.Settings"
ENTRY = os.path.join(SOURCE, "packaging", "linux", APP_ID + ".desktop.in")


def open_from_menu_entry(session, language=None):
    """The menu entry as the install makes it, naming the program folder's window, opened by
    GIO as the shell's menu opens an application; for a user of that language (LANGUAGE)
    when one is given."""
    folder = os.path.join(session.env["XDG_DATA_HOME"], "applications")
    os.makedirs(folder, exist_ok=True)
    entry = os.path.join(folder, APP_ID + ".desktop")
    with open(ENTRY) as template:
        window = os.path.join(session.program_dir, "calendar-dials-settings")
        text = (template.read().replace("@CALENDAR_DIALS_SETTINGS_EXEC@", window)
                .replace("@CALENDAR_DIALS_SETTINGS_TRY_EXEC@", window))
    with open(entry, "w") as written:
        written.write(text)
    session.hand_over()
    # The fixed date for the window and for the setup and the run that it starts.
    env = session.program_env()
    if language:
        env["LANGUAGE"] = language
    result = session.run(["gio", "launch", entry], env=env)
    if result.returncode != 0:
        raise RuntimeError("gio launch failed: %s" % result.stderr.decode(errors="replace"))


def atspi(session, *arguments):
    """settings_atspi.py as the session's user, from a copy in the session's folder, which the
    user can read wherever the checkout lies (root's home, say); what it printed."""
    driver = os.path.join(session.program_dir, os.path.basename(DRIVER))
    if not os.path.exists(driver):
        shutil.copy(DRIVER, driver)
        session.hand_over()
    result = session.run(["/usr/bin/python3", driver] + list(arguments), timeout=shells.SHELL_START_SECONDS)
    if result.returncode != 0:
        names = session.run(["/usr/bin/python3", driver, "names"], timeout=60).stdout.decode(errors="replace")
        raise RuntimeError("settings_atspi.py %s failed: %s\nthe window's names:\n%s"
                           % (" ".join(arguments), result.stderr.decode(errors="replace"), names[-3000:]))
    return result.stdout.decode()


def verdict(session):
    return json.loads(atspi(session, "verdict"))


def shows_no_problem(told):
    return told["heading"] == "The dials will show" and not told["fixes"] and not told["apply"]


def verdict_when(session, wanted):
    """The window's verdict once `wanted` holds of it, or its last one after the wait. What a
    press changes reaches the accessibility bus in the window's own time: a read at once after a
    fix has been seen to tell the verdict of before it (in a chroot on busy cores)."""
    deadline = time.monotonic() + shells.SETTLE_SECONDS
    while True:
        told = verdict(session)
        if wanted(told) or time.monotonic() > deadline:
            return told
        time.sleep(0.5)


def close_window(session):
    """The close button of the window's header bar, pressed through the accessibility bus."""
    atspi(session, "press", "Close")
    atspi(session, "gone")


def press_keys(session, keys):
    """A real key press on the window, with the input focus on it."""
    windows = session.checked(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Calendar Dials$"])
    session.checked(["xdotool", "windowfocus", "--sync", windows.split()[-1], "key", "--clearmodifiers", keys])


def close_by_keyboard(session):
    """Ctrl+W on the window."""
    press_keys(session, "ctrl+w")
    atspi(session, "gone")


# The choices, each of which Tab must reach; the margin waits for a corner, and Apply and Revert
# for a change.
CHOICES = ["Top Left", "Top Right", "Bottom Left", "Bottom Right", "Light dials", "Dark dials",
           "Blend Onto the Picture", "Tell Me at Login"]


def keyboard_reaches_every_choice(session):
    """Tab, pressed on the window as a keyboard user presses it, reaches every choice."""
    windows = session.checked(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Calendar Dials$"])
    session.checked(["xdotool", "windowfocus", "--sync", windows.split()[-1]])
    reached = json.loads(atspi(session, "tab", "30"))
    # The control itself, not only the row around it.
    controls = [name for role, name in reached if role not in ("list item", "list", "label")]
    missing = [name for name in CHOICES if name not in controls]
    if missing:
        raise RuntimeError("Tab never reaches %s; it goes to %s" % (missing, reached))


def install_window(session):
    """The setup and the window laid into the program folder, as the install lays them, with the
    catalogues that they speak with, where the build tree has them."""
    base.install_setup(session)
    shutil.copy(os.path.join(os.path.dirname(session.program_source), "calendar-dials-settings"),
                session.program_dir)
    shutil.copytree(os.path.join(os.path.dirname(session.program_source), "locale"),
                    os.path.join(session.program_dir, "locale"))


def gnome_jpeg_wallpaper(session):
    """A JPEG photo of the screen's size in both styles' keys, as GNOME's own settings set them
    when one picture is chosen, at GNOME's default fitting; its path."""
    photo = base.jpeg_wallpaper(session)
    session.hand_over()
    background = "org.gnome.desktop.background"
    session.gsettings(background, "picture-uri", shells.file_uri(photo))
    session.gsettings(background, "picture-uri-dark", shells.file_uri(photo))
    return photo


def fix_and_apply_bottom_right_dark(session, photo, screenshot, covered):
    """The window opened from its menu entry on the JPEG photo: its verdict names the problem
    and its fix, the fix is pressed, then Bottom Right, Dark dials and Apply, each through its
    accessibility action; then the files, the setting and a screenshot show exactly that, and
    the window, opened again, a verdict without a problem. The window is left open."""
    decoded = Image.open(photo).convert("RGB")
    with open(photo, "rb") as original:
        photo_bytes = original.read()
    background = "org.gnome.desktop.background"
    open_from_menu_entry(session)
    first = verdict(session)
    if first["heading"] != "The dials would not show" or not first["fixes"]:
        raise RuntimeError("the window's first verdict on a JPEG wallpaper: %s" % first)
    if not any("JPEG" in fix for fix in first["fixes"]):
        raise RuntimeError("no fix button names the JPEG picture: %s" % first["fixes"])
    atspi(session, "press", "Fix: the wallpaper is a JPEG picture*")
    fixed = verdict_when(session, lambda told: told["heading"] == "The dials will show")
    if fixed["heading"] != "The dials will show":
        raise RuntimeError("after the fix the window says: %s" % fixed)

    atspi(session, "press", "Bottom Right")
    atspi(session, "press", "Dark dials")
    atspi(session, "press", "Apply")
    applied = verdict_when(session, shows_no_problem)
    if not shows_no_problem(applied):
        raise RuntimeError("after Apply the window says: %s" % applied)
    close_window(session)

    # The files: the placement, the dark set laid onto the copy, the photo untouched.
    user_dir = os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials")
    layout = screen_check.geometry(session.geometry_tool, user_dir, base.FAKE_DATE)
    strip = screen_check.strip_of(layout, user_dir)
    if strip[2:] != (base.WIDTH - base.MARGIN, base.HEIGHT - base.MARGIN):
        raise RuntimeError("the dials end at %s, not %d pixels from the bottom-right corner"
                           % (strip[2:], base.MARGIN))
    with open(os.path.join(user_dir, "dial-set.txt")) as record:
        if "set=dark\n" not in record.read():
            raise RuntimeError("the dial-set record names no dark set")
    copy_path = os.path.join(session.env["XDG_DATA_HOME"], "calendar-dials", "my photo.bmp")
    copy = Image.open(copy_path).convert("RGB")
    wrong = base.far_from(copy, decoded, (strip,))
    if wrong:
        raise RuntimeError("the converted copy is not the photo outside the dials: " + wrong)
    # The setting: the shell shows the copy.
    uri = session.checked(["gsettings", "get", background, "picture-uri"])
    if uri != "'%s'" % shells.file_uri(copy_path):
        raise RuntimeError("the desktop's setting names %s, not the copy" % uri)

    def dark_pictures():
        light = os.path.join(session.program_dir, "dial-sets", "light", "tuki.bmp")
        with open(light, "rb") as one, open(os.path.join(user_dir, "tuki.bmp"), "rb") as other:
            return one.read() != other.read()
    if not dark_pictures():
        raise RuntimeError("the user's month dial is the light set's")
    base.expect_dials_and_a_passing_check(base.setup_command(session), screenshot, copy, user_dir,
                                          layout, covered, photo, photo_bytes,
                                          "the screen does not show the dark dials at the bottom right",
                                          "the check after Apply")

    # A second look at the window.
    open_from_menu_entry(session)
    again = verdict(session)
    if again["heading"] != "The dials will show" or again["fixes"] or again["apply"]:
        raise RuntimeError("the window opened again says: %s" % again)


def test_gnome_settings(session):
    session.start_x("+extension", "GLX")
    session.start_buses()
    install_window(session)
    photo = gnome_jpeg_wallpaper(session)
    session.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "x11",
                        "XDG_SESSION_DESKTOP": "gnome"})
    shells.start_gnome_shell(session)
    give_back = base.program_folder_read_only(session)
    try:
        fix_and_apply_bottom_right_dark(session, photo, session.screenshot_x, [shells.GNOME_TOP_BAR])
        keyboard_reaches_every_choice(session)
        close_by_keyboard(session)

        # A German user's window: its headings and the names that a screen reader reads are
        # German, and its controls still work under them.
        open_from_menu_entry(session, "de")
        atspi(session, "press", "Unten rechts")
        names = atspi(session, "names")
        wanted = ["Ergebnis", "Oben links", "Dunkle Zifferblätter", "Helle Zifferblätter",
                  "In das Bild einblenden", "Die Zifferblätter werden zu sehen sein", "Anwenden"]
        missing = [name for name in wanted if ": " + name not in names]
        if missing or "push button: Apply" in names:
            raise RuntimeError("the German window lacks %s:\n%s" % (missing, names))
        # One output: nothing to choose.
        if "label: Ausgang" in names.splitlines():
            raise RuntimeError("the window offers a choice of output on a screen of one:\n" + names)
        close_by_keyboard(session)
    finally:
        give_back()


def test_gnome_wayland_settings(session):
    """The same under GNOME on Wayland, the shell as a headless compositor, which lets no
    pointer or key be injected: every step is an accessibility action, and the screenshots are
    the shell's own."""
    session.start_buses()
    install_window(session)
    photo = gnome_jpeg_wallpaper(session)
    screenshot = shells.start_gnome_shell_wayland(session, base.WIDTH, base.HEIGHT)
    give_back = base.program_folder_read_only(session)
    try:
        fix_and_apply_bottom_right_dark(session, photo, screenshot, shells.gnome_wayland_covered(base.WIDTH))
        close_window(session)
    finally:
        give_back()


def test_gnome_settings_outputs(session):
    """Two monitors of X.Org's dummy driver, DUMMY0 the primary one and DUMMY1 to its right, and
    one BMP picture spanning both: the window offers both outputs, DUMMY1 and the bottom-right
    corner are chosen through the accessibility bus and applied with a real Ctrl+S; then the
    output record names DUMMY1, the placement puts the dials into the bottom-right corner of
    DUMMY1's part of the picture, and the screenshot of the whole desktop shows them there."""
    session.start_two_outputs()
    session.start_buses()
    install_window(session)
    wide = shells.span_gnome_picture(session, "x11")
    picture = Image.open(wide).convert("RGB")
    shells.start_gnome_shell(session)
    user_dir = os.path.join(session.env["XDG_CONFIG_HOME"], "calendar-dials")
    give_back = base.program_folder_read_only(session)
    try:
        open_from_menu_entry(session)
        first = verdict(session)
        if first["heading"] != "The dials will show" or first["apply"]:
            raise RuntimeError("the window's first verdict on the spanning picture: %s" % first)
        names = atspi(session, "names").splitlines()
        missing = [name for name in ("label: Output", "push button: DUMMY0", "push button: DUMMY1")
                   if name not in names]
        if missing:
            raise RuntimeError("the window offers no choice of output (%s):\n%s" % (missing, "\n".join(names)))
        windows = session.checked(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Calendar Dials$"])
        session.checked(["xdotool", "windowfocus", "--sync", windows.split()[-1]])
        reached = [name for role, name in json.loads(atspi(session, "tab", "5"))]
        if "DUMMY0" not in reached or "DUMMY1" not in reached:
            raise RuntimeError("Tab does not reach both outputs; it goes to %s" % reached)
        # The preview follows the output: the program folder's placement at 40, 40 lies on
        # DUMMY0's part, off DUMMY1's, until a corner of DUMMY1's part is chosen.
        atspi(session, "press", "DUMMY1")
        atspi(session, "ready", "No dials shown: the dials lie off the screen.", "label")
        atspi(session, "press", "Bottom Right")
        # The key press comes by the X server, the presses by the accessibility bus: the
        # window has taken the corner once its preview shows the dials and the margin can be set.
        atspi(session, "ready", "The screen as it will look.", "label")
        atspi(session, "ready", "Margin", "spin_button")
        press_keys(session, "ctrl+s")
        output_record = os.path.join(user_dir, "output.txt")

        def chosen():
            try:
                with open(output_record) as record:
                    return record.read() == "DUMMY1\n"
            except OSError:
                return False
        base.wait_for(chosen, shells.SETTLE_SECONDS, "Ctrl+S to write DUMMY1 into " + output_record)
        applied = verdict_when(session, shows_no_problem)
        if not shows_no_problem(applied):
            raise RuntimeError("after Ctrl+S the window says: %s\nits names:\n%s" % (applied, atspi(session, "names")))
        close_window(session)

        # The dials in the bottom-right corner of the part of the picture that DUMMY1 shows.
        at = (2 * base.WIDTH - base.MARGIN - 3 * 86, base.HEIGHT - base.MARGIN - 86)
        with open(os.path.join(user_dir, "dialset.def")) as placement:
            placed = placement.read()
        if placed != "%d\n%d\n" % at:
            raise RuntimeError("the placement is %r, not DUMMY1's bottom-right corner %s" % (placed, at))
        layout = screen_check.geometry(session.geometry_tool, user_dir, base.FAKE_DATE)
        problems = []

        def shown():
            shot = session.screenshot_x("after")
            # The program folder's own pictures, unblended as they were.
            problems[:] = (screen_check.check_dials(shot, session.program_dir, layout)
                           + screen_check.check_wallpaper_around(shot, picture, session.program_dir, layout,
                                                                 covered=[shells.GNOME_TOP_BAR]))
            return not problems
        try:
            base.wait_for(shown, shells.SETTLE_SECONDS, "the dials on DUMMY1")
        except RuntimeError:
            raise RuntimeError("the screen does not show the dials in DUMMY1's corner: " + "; ".join(problems[:3]))
    finally:
        give_back()


def login_notice(session):
    """The login run of the notice as the autostart entry starts it: a process that stays while
    its notification is shown."""
    session.hand_over()
    return session.start([os.path.join(session.program_dir, "calendar-dials-settings"), "--login-notice"],
                         env=session.program_env())


def notice_log(session, process):
    """What the notice printed, from its log in the session's folder."""
    index = session.processes.index(process)
    name = "log-%d-calendar-dials-settings.txt" % index
    with open(os.path.join(session.root, name), "rb") as log:
        return log.read().decode(errors="replace")


def test_gnome_login_notice(session):
    """A JPEG wallpaper: the login run tells of it in one notification, which the shell shows,
    and a click on it opens the window; the next login tells nothing, and neither does a login
    once the wallpaper is mended."""
    session.start_x("+extension", "GLX")
    session.start_buses()
    base.install_setup(session)
    shutil.copy(os.path.join(os.path.dirname(session.program_source), "calendar-dials-settings"),
                session.program_dir)
    photo = base.jpeg_wallpaper(session)
    session.hand_over()
    session.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "x11",
                        "XDG_SESSION_DESKTOP": "gnome"})
    # Both styles' keys, as GNOME's own settings set them when one picture is chosen.
    session.gsettings("org.gnome.desktop.background", "picture-uri", shells.file_uri(photo))
    session.gsettings("org.gnome.desktop.background", "picture-uri-dark", shells.file_uri(photo))
    shells.start_gnome_shell(session)
    give_back = base.program_folder_read_only(session)
    try:
        notice = login_notice(session)
        base.wait_for(lambda: "told of 1 problems" in notice_log(session, notice) or notice.poll() is not None,
                      shells.SHELL_START_SECONDS, "the notice to tell of the JPEG wallpaper")
        if notice.poll() is not None:
            raise RuntimeError("the notice ended without telling: %s" % notice_log(session, notice))

        # The shell shows the banner, as its accessibility tree tells, and the user clicks it.
        x, y = atspi(session, "banner", "The calendar dials would not show").split()
        session.screenshot_x("notice")
        session.checked(["xdotool", "mousemove", x, y, "click", "1"])
        base.wait_for(lambda: notice.poll() is not None, shells.SETTLE_SECONDS,
                      "the notice to end once its action was taken")
        opened = verdict(session)
        if opened["heading"] != "The dials would not show":
            raise RuntimeError("the window that the notice opened says: %s" % opened)
        close_window(session)

        # The next login: told already.
        again = login_notice(session)
        base.wait_for(lambda: again.poll() is not None, shells.SETTLE_SECONDS, "the second notice to end")
        if again.returncode != 0 or "told of" in notice_log(session, again):
            raise RuntimeError("the second login told again: %s" % notice_log(session, again))

        # Mended, and then a login finds nothing to tell.
        status, out = base.setup_command(session)("--fix")
        if status != 0:
            raise RuntimeError("--fix exited with %d:\n%s" % (status, out))
        good = login_notice(session)
        base.wait_for(lambda: good.poll() is not None, shells.SETTLE_SECONDS, "the notice on a good wallpaper to end")
        if good.returncode != 0 or "told of" in notice_log(session, good):
            raise RuntimeError("the notice told of a good wallpaper: %s" % notice_log(session, good))
    finally:
        give_back()


TESTS = {"gnome-settings": test_gnome_settings, "gnome-login-notice": test_gnome_login_notice,
         "gnome-settings-outputs": test_gnome_settings_outputs,
         "gnome-wayland-settings": test_gnome_wayland_settings}
_GNOME = ["Xvfb", "gnome-shell", "dbus-daemon", "gsettings", "gdbus", "gio", "xdotool", "import", "faketime",
          "/usr/libexec/at-spi-bus-launcher"]
REQUIRED = {"gnome-settings": _GNOME, "gnome-login-notice": _GNOME,
            "gnome-settings-outputs": _GNOME + [shells.XORG, "xrandr"],
            "gnome-wayland-settings": [name for name in _GNOME if name not in ("Xvfb", "xdotool", "import")]
            + ["gnome-screenshot"]}


def main():
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        print("python3-pyatspi is not installed (scripts/deps.sh screen installs it)")
        return 1 if os.environ.get("CALENDAR_DIALS_SCREEN_REQUIRED") else base.SKIP
    return base.main(TESTS, REQUIRED, {name: shells.CShellSession for name in TESTS}, __doc__)


if __name__ == "__main__":
    sys.exit(main())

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


def atspi_driver(session):
    """The session's copy of settings_atspi.py: its user may not enter the checkout (root's
    home, say), as it may not for anything else that it runs."""
    copy = os.path.join(session.root, os.path.basename(DRIVER))
    if not os.path.exists(copy):
        shutil.copy(DRIVER, copy)
        os.chmod(copy, 0o644)
    return copy


def atspi(session, *arguments):
    """settings_atspi.py as the session's user; what it printed."""
    driver = atspi_driver(session)
    result = session.run(["/usr/bin/python3", driver] + list(arguments), timeout=shells.SHELL_START_SECONDS)
    if result.returncode != 0:
        names = session.run(["/usr/bin/python3", driver, "names"], timeout=60).stdout.decode(errors="replace")
        raise RuntimeError("settings_atspi.py %s failed: %s\nthe window's names:\n%s"
                           % (" ".join(arguments), result.stderr.decode(errors="replace"), names[-3000:]))
    return result.stdout.decode()


def verdict(session):
    return json.loads(atspi(session, "verdict"))


def close_window(session):
    """The close button of the window's header bar, pressed through the accessibility bus."""
    atspi(session, "press", "Close")
    atspi(session, "gone")


def close_by_keyboard(session):
    """Ctrl+W on the window, a real key press, with the input focus on the window."""
    windows = session.checked(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Calendar Dials$"])
    session.checked(["xdotool", "windowfocus", "--sync", windows.split()[-1], "key", "--clearmodifiers", "ctrl+w"])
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


def test_gnome_settings(session):
    session.start_x("+extension", "GLX")
    session.start_buses()
    base.install_setup(session)
    shutil.copy(os.path.join(os.path.dirname(session.program_source), "calendar-dials-settings"),
                session.program_dir)
    # The catalogues that the window and the setup speak with, where the build tree has them.
    shutil.copytree(os.path.join(os.path.dirname(session.program_source), "locale"),
                    os.path.join(session.program_dir, "locale"))
    photo = base.jpeg_wallpaper(session)
    session.hand_over()
    session.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "x11",
                        "XDG_SESSION_DESKTOP": "gnome"})
    background = "org.gnome.desktop.background"
    # Both styles' keys, as GNOME's own settings set them when one picture is chosen.
    session.gsettings(background, "picture-uri", shells.file_uri(photo))
    session.gsettings(background, "picture-uri-dark", shells.file_uri(photo))
    shells.start_gnome_shell(session)
    decoded = Image.open(photo).convert("RGB")
    with open(photo, "rb") as original:
        photo_bytes = original.read()
    give_back = base.program_folder_read_only(session)
    try:
        open_from_menu_entry(session)
        first = verdict(session)
        if first["heading"] != "The dials would not show" or not first["fixes"]:
            raise RuntimeError("the window's first verdict on a JPEG wallpaper: %s" % first)
        if not any("JPEG" in fix for fix in first["fixes"]):
            raise RuntimeError("no fix button names the JPEG picture: %s" % first["fixes"])
        atspi(session, "press", "Fix: the wallpaper is a JPEG picture*")
        fixed = verdict(session)
        if fixed["heading"] != "The dials will show":
            raise RuntimeError("after the fix the window says: %s" % fixed)

        atspi(session, "press", "Bottom Right")
        atspi(session, "press", "Dark dials")
        atspi(session, "press", "Apply")
        applied = verdict(session)
        if applied["heading"] != "The dials will show" or applied["fixes"] or applied["apply"]:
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
        base.expect_dials_and_a_passing_check(base.setup_command(session), session.screenshot_x, copy, user_dir,
                                              layout, [shells.GNOME_TOP_BAR], photo, photo_bytes,
                                              "the screen does not show the dark dials at the bottom right",
                                              "the check after Apply")

        # A second look at the window.
        open_from_menu_entry(session)
        again = verdict(session)
        if again["heading"] != "The dials will show" or again["fixes"] or again["apply"]:
            raise RuntimeError("the window opened again says: %s" % again)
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
        close_by_keyboard(session)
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


TESTS = {"gnome-settings": test_gnome_settings, "gnome-login-notice": test_gnome_login_notice}
_GNOME = ["Xvfb", "gnome-shell", "dbus-daemon", "gsettings", "gdbus", "gio", "xdotool", "import", "faketime",
          "/usr/libexec/at-spi-bus-launcher"]
REQUIRED = {"gnome-settings": _GNOME, "gnome-login-notice": _GNOME}


def main():
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        print("python3-pyatspi is not installed (scripts/deps.sh screen installs it)")
        return 1 if os.environ.get("CALENDAR_DIALS_SCREEN_REQUIRED") else base.SKIP
    return base.main(TESTS, REQUIRED, {name: shells.CShellSession for name in TESTS}, __doc__)


if __name__ == "__main__":
    sys.exit(main())

"""Drives calendar-dials-settings through the accessibility bus, as a screen reader or a user of
it does: it finds the controls by their accessible names and roles, reads them and activates
them through their own actions.

    /usr/bin/python3 settings_atspi.py verdict
    /usr/bin/python3 settings_atspi.py press NAME [ROLE]
    /usr/bin/python3 settings_atspi.py ready NAME ROLE
    /usr/bin/python3 settings_atspi.py names
    /usr/bin/python3 settings_atspi.py gone
    /usr/bin/python3 settings_atspi.py banner TEXT
    /usr/bin/python3 settings_atspi.py tab PRESSES

Runs as the session's user, in its environment. `verdict` prints, as JSON, the verdict's heading
and sentence, the problems' fix buttons and whether Apply can be pressed, once the window has
ended its look at the files; `press` activates the control of that name (a name ending in "*" is
a prefix); `ready` waits until the control of that name and role can be used, as one does once
the window has handled the press before it; `names` lists every named object, for a failing test's log; `gone` waits until the
application has left the bus; `banner` prints where GNOME Shell shows a label of that text, a
notification's heading, as "X Y" on the screen; `tab` presses Tab that many times, a real key
press, and prints as JSON the roles and names that the keyboard focus went to. Waits up to WAIT_SECONDS. Exits 0, or 1 with the reason.
"""

import json
import sys
import time

import pyatspi

APPLICATION = "calendar-dials-settings"
WAIT_SECONDS = 120
# The heading that the window shows while it looks at the files.
TAB_KEYSYM = 0xFF09
LOOKING = ("Checking…", "Applying…", "Fixing…")
PRESSABLE = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON,
             pyatspi.ROLE_CHECK_BOX)


def application(name=APPLICATION):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        child = desktop.getChildAtIndex(index)
        if child is not None and child.name == name:
            return child
    return None


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for index in range(node.childCount):
        yield from walk(node.getChildAtIndex(index), depth + 1)


def matches(node, name):
    if name.endswith("*"):
        return node.name.startswith(name[:-1])
    return node.name == name


def find(name, roles=None):
    app = application()
    if app is None:
        return None
    for node in walk(app):
        if matches(node, name) and (roles is None or node.getRole() in roles):
            return node
    return None


def labels_of(node):
    return [child.name for child in walk(node) if child.getRole() == pyatspi.ROLE_LABEL]


def sensitive(node):
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def wait_for(condition, what):
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        try:
            value = condition()
        except Exception:  # The window's tree changes while it is read.
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.25)


def read_verdict():
    row = find("Verdict")
    if row is None:
        return None
    texts = labels_of(row)
    if len(texts) < 2 or texts[0] in LOOKING:
        return None
    apply_button = find("Apply", PRESSABLE)
    fixes = [node.name for node in walk(application())
             if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name.startswith("Fix")]
    return {"heading": texts[0], "verdict": texts[1], "fixes": fixes,
            "apply": apply_button is not None and sensitive(apply_button)}


def ready(name, roles):
    def usable():
        node = find(name, roles)
        return node if node is not None and sensitive(node) else None
    return wait_for(usable, "a control named %r that can be used" % name)


def press(name, role=None):
    node = ready(name, [getattr(pyatspi, "ROLE_" + role.upper())] if role else PRESSABLE)
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("click", "activate", "press", "toggle"):
            if not action.doAction(index):
                raise RuntimeError("%r refused its action %s" % (name, action.getName(index)))
            return
    raise RuntimeError("%r has no action to press it" % name)


def banner(text):
    """The middle of the shell's label of that text where the screen shows it."""
    shell = application("gnome-shell")
    if shell is None:
        return None
    for node in walk(shell):
        if node.getRole() == pyatspi.ROLE_LABEL and node.name == text and node.getState().contains(
                pyatspi.STATE_SHOWING):
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if box.width > 0 and box.height > 0:
                return box.x + box.width // 2, box.y + box.height // 2
    return None


def focused():
    app = application()
    for node in walk(app):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def tab_walk(presses):
    """The roles and names that the keyboard focus goes to as Tab is pressed, each once, in
    order."""
    names = []
    for _ in range(presses):
        before = focused()
        pyatspi.Registry.generateKeyboardEvent(TAB_KEYSYM, None, pyatspi.KEY_SYM)
        # The focus moves when the window has handled the key.
        deadline = time.monotonic() + 10
        node = focused()
        while node is not None and before is not None and node == before and time.monotonic() < deadline:
            time.sleep(0.05)
            node = focused()
        if node is not None and node.name and [node.getRoleName(), node.name] not in names:
            names.append([node.getRoleName(), node.name])
    return names


def main(arguments):
    command = arguments[0] if arguments else ""
    if command == "verdict":
        print(json.dumps(wait_for(read_verdict, "the window's verdict")))
    elif command == "press" and len(arguments) in (2, 3):
        press(*arguments[1:])
    elif command == "ready" and len(arguments) == 3:
        ready(arguments[1], [getattr(pyatspi, "ROLE_" + arguments[2].upper())])
    elif command == "names":
        app = application()
        for node in walk(app):
            if node.name or node.getRole() in PRESSABLE:
                state = "" if sensitive(node) else " (insensitive)"
                print("%s: %s%s" % (node.getRoleName(), node.name, state))
    elif command == "banner" and len(arguments) == 2:
        print("%d %d" % wait_for(lambda: banner(arguments[1]), "the shell's banner %r" % arguments[1]))
    elif command == "tab" and len(arguments) == 2:
        print(json.dumps(tab_walk(int(arguments[1]))))
    elif command == "gone":
        wait_for(lambda: application() is None, "the window to close")
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except RuntimeError as error:
        print(error, file=sys.stderr)
        sys.exit(1)

#!/usr/bin/env bash
# Installs the built program as people do, with `cmake --install`, into throwaway prefixes, and
# runs what was installed the way a session runs it: the autostart entry's command at login,
# the systemd service's command after midnight, each time against a GSettings store of its own
# (the keyfile backend) and at a fixed date, and judged by the stamped wallpaper it leaves.
# Then installs once more for one user, into a home of its own, and uninstalls as the README
# says.
#
#   tests/install_test.sh BUILD_DIR SOURCE_DIR     (CMAKE in the environment names cmake)
#
# Where the dials and hands must be comes from BUILD_DIR's calendar-dials-geometry.
set -euo pipefail
cmake=${CMAKE:-cmake}

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
manifest=$build/install_manifest.txt
# cmake --install rewrites the build folder's manifest; a developer's own is put back.
if [ -e "$manifest" ]; then
    cp -p "$manifest" "$work/saved-manifest"
fi
cleanup() {
    if [ -e "$work/saved-manifest" ]; then
        cp -p "$work/saved-manifest" "$manifest"
    else
        rm -f "$manifest"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

pictures=(tuki.bmp hi28.bmp hi29.bmp hi30.bmp hi31.bmp yobi.bmp)

# --- An install for all users, into a prefix of its own -----------------------------------
# The space makes the autostart entry and the service quote the program's path.
prefix="$work/all users"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
    "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"

program=$prefix/lib/calendar-dials
[ -x "$program/calendar-dials" ] && [ -f "$program/calendar-dials" ] ||
    fail "no executable in the program folder $program"
for name in "${pictures[@]}" dialset.def; do
    expected=$source/data/dials/light/$name
    [ "$name" = dialset.def ] && expected=$source/data/dialset.def
    cmp -s "$program/$name" "$expected" || fail "$program/$name is not $expected"
done
# Every set of every language, from the list the build copies them by.
mapfile -t dialSets < <(/usr/bin/python3 "$source/tools/dial_labels.py" sets)
[ ${#dialSets[@]} -ge 2 ] || fail "no dial sets are listed"
for set in "${dialSets[@]}"; do
    for name in "${pictures[@]}" "${pictures[@]/%.bmp/.png}"; do
        cmp -s "$program/dial-sets/$set/$name" "$source/data/dials/$set/$name" ||
            fail "the $set dial set lacks $name"
    done
done

# The catalogues of the setup's messages, where the desktop's lie, and the installed setup
# finding them from its program folder: its help in Japanese, through a locale compiled into a
# folder of the test's own where the locales' sources are there.
mapfile -t languages < <(sed 's/#.*//' "$source/po/LINGUAS" | tr -s ' \t' '\n' | sed '/^$/d')
[ ${#languages[@]} -ge 4 ] || fail "po/LINGUAS lists fewer than four languages"
for language in "${languages[@]}"; do
    cmp -s "$prefix/share/locale/$language/LC_MESSAGES/calendar-dials.mo" \
        "$build/locale/$language/LC_MESSAGES/calendar-dials.mo" ||
        fail "the install lacks the $language messages"
done
if [ -d /usr/share/i18n/locales ] && command -v localedef >/dev/null; then
    mkdir -p "$work/locales"
    localedef -i ja_JP -f UTF-8 "$work/locales/ja_JP.UTF-8" >/dev/null 2>&1 || true
    [ -e "$work/locales/ja_JP.UTF-8/LC_MESSAGES" ] || fail "localedef could not compile ja_JP.UTF-8"
    help=$(env -i "PATH=$PATH" "LOCPATH=$work/locales" LANG=ja_JP.UTF-8 "$prefix/bin/calendar-dials-setup" --help)
    [[ "$help" == "使い方: calendar-dials-setup --fix"* ]] ||
        fail "the installed setup does not speak Japanese: ${help%%$'\n'*}"
else
    echo "note: no locales' sources here; the installed setup's Japanese is not run" >&2
fi

# The modules that the program loads from its folder when a wallpaper's format or the desktop
# needs them.
for module in calendar-dials-encoders.so calendar-dials-gsettings.so calendar-dials-xfce.so \
    calendar-dials-kde.so calendar-dials-sway.so calendar-dials-xscreen.so; do
    cmp -s "$program/$module" "$build/$module" || fail "the program folder lacks $module"
done
# GIO and the libraries behind it come with the modules of the desktops that need them, so that
# every other run, and one that finds no desktop, maps none of them.
for library in libgio-2.0 libgobject-2.0 libjson-glib libxcb; do
    if ldd "$program/calendar-dials" | grep -q "$library"; then
        fail "the program itself links $library, which only a desktop's module needs"
    fi
done

link=$prefix/bin/calendar-dials
[ -L "$link" ] || fail "$link is not a symbolic link"
[ "$(readlink -f "$link")" = "$(readlink -f "$program/calendar-dials")" ] ||
    fail "$link leads to $(readlink -f "$link")"

entry=$prefix/etc/xdg/autostart/calendar-dials.desktop
service=$prefix/share/systemd/user/calendar-dials.service
timer=$prefix/share/systemd/user/calendar-dials.timer
for file in "$entry" "$service" "$timer"; do
    [ -f "$file" ] || fail "$file was not installed"
done
# The entry's command as GLib splits it: a fixed script that hands the systemd user manager the
# session's display, sockets and bus, then runs the program, whose path is an argument of its
# own and never a part of the script.
mapfile -d '' atLogin < <(/usr/bin/python3 -c '
import sys, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
ok, argv = GLib.shell_parse_argv(Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).get_commandline())
sys.stdout.write("".join(word + "\0" for word in argv))' "$entry")
[ "${#atLogin[@]}" -eq 4 ] && [ "${atLogin[0]}" = /bin/sh ] && [ "${atLogin[1]}" = -c ] &&
    [ "${atLogin[3]}" = "$link" ] || fail "the autostart entry does not run $link: $(cat "$entry")"
sessionNames="DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS XAUTHORITY XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION"
for step in unset-environment import-environment; do
    [[ "${atLogin[2]}" == *"systemctl --user $step $sessionNames "* ]] ||
        fail "the autostart entry does not $step the session's names: ${atLogin[2]}"
done
[[ "${atLogin[2]}" == *'; exec "$0"' ]] || fail "the login script does not end by running the program"
grep -qx "TryExec=$link" "$entry" || fail "the autostart entry does not test for $link"
grep -qx "ExecStart=\"$link\"" "$service" || fail "the service does not run $link: $(cat "$service")"
grep -qx 'OnCalendar=\*-\*-\* 00:00:30' "$timer" || fail "the timer does not go off after midnight"
grep -qx 'Persistent=true' "$timer" || fail "the timer does not make up for a missed midnight"
grep -qx 'RandomizedDelaySec=30s' "$timer" || fail "every user's timer goes off at the same moment"
grep -qx 'WantedBy=timers.target' "$timer" || fail "the timer cannot be enabled"
[ ! -e "$work/home/.config/autostart" ] ||
    fail "an install outside the home wrote into the user's autostart folder"

# The settings window in the applications menu: its entry runs the window's link by its full
# path, named by the AppStream description, with the icon of that name beside them.
settings=$prefix/bin/calendar-dials-settings
[ -L "$settings" ] && [ "$(readlink -f "$settings")" = "$(readlink -f "$program/calendar-dials-settings")" ] ||
    fail "$settings does not lead to the program folder's window"
metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -f "${metainfo[0]}" ] || fail "no single AppStream file was installed"
appId=$(basename "${metainfo[0]}" .metainfo.xml)
grep -q "<launchable type=\"desktop-id\">$appId.desktop</launchable>" "${metainfo[0]}" ||
    fail "the AppStream file does not launch $appId.desktop"
menuEntry=$prefix/share/applications/$appId.desktop
[ -f "$menuEntry" ] || fail "the menu entry $menuEntry was not installed"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$appId.svg" ] || fail "the icon $appId.svg was not installed"
grep -qx "Icon=$appId" "$menuEntry" || fail "the menu entry does not show the icon $appId"
menuCommand=$(/usr/bin/python3 -c '
import sys, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
ok, argv = GLib.shell_parse_argv(Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).get_commandline())
sys.stdout.write("\0".join(argv))' "$menuEntry")
[ "$menuCommand" = "$settings" ] || fail "the menu entry does not run $settings: $(cat "$menuEntry")"
noticeEntry=$prefix/etc/xdg/autostart/calendar-dials-notice.desktop
noticeCommand=$(/usr/bin/python3 -c '
import sys, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
ok, argv = GLib.shell_parse_argv(Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).get_commandline())
sys.stdout.write(" | ".join(argv))' "$noticeEntry") || fail "no login notice entry in $noticeEntry"
[ "$noticeCommand" = "$settings | --login-notice" ] ||
    fail "the login notice entry does not run $settings --login-notice: $(cat "$noticeEntry")"
[ -f "$prefix/share/man/man1/calendar-dials-settings.1.gz" ] || fail "the window's manual page was not installed"

# The desktop's, AppStream's and systemd's own checkers, where this machine has them.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the autostart entry"
    desktop-file-validate "$menuEntry" || fail "desktop-file-validate rejects the menu entry"
    desktop-file-validate "$noticeEntry" || fail "desktop-file-validate rejects the login notice entry"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli rejects ${metainfo[0]}"
fi
if command -v systemd-analyze >/dev/null; then
    mkdir -m 700 "$work/runtime"
    XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify "$service" "$timer" ||
        fail "systemd-analyze rejects the units"
fi

# --- The installed program, run by its session --------------------------------------------
mkdir -p "$work/home" "$work/config" "$work/pictures"
wallpaper=$work/pictures/wallpaper.bmp
session=(env -i "PATH=$PATH" "HOME=$work/home" "XDG_CONFIG_HOME=$work/config"
    GSETTINGS_BACKEND=keyfile XDG_CURRENT_DESKTOP=GNOME TZ=UTC)
if [ -n "${XDG_DATA_DIRS:-}" ]; then
    session+=("XDG_DATA_DIRS=$XDG_DATA_DIRS")
fi
# A sanitizer build's run-time must let faketime's preloaded library come first.
session+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
# Runs a command at a given local time. libfaketime is preloaded directly: the faketime wrapper
# keeps a semaphore named after its process id, and one left behind by a killed wrapper makes
# a later wrapper with the same id fail.
libraries=(/usr/lib/*/faketime/libfaketime.so.1)
libfaketime=${libraries[0]}
[ -e "$libfaketime" ] || fail "libfaketime is missing (apt-get install faketime)"
at_time() {
    local when=$1
    shift
    "${session[@]}" "LD_PRELOAD=$libfaketime" "FAKETIME=@$when" "$@"
}
uri=$(/usr/bin/python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$wallpaper")
"${session[@]}" gsettings set org.gnome.desktop.background picture-uri "'$uri'"

# The stamped wallpaper against the sample it was copied from and the dial pictures of a folder,
# for the local date of the run:
#   check_stamped DIAL_FOLDER DATE
check_stamped() {
    /usr/bin/python3 "$source/tests/check_stamped.py" "$build/calendar-dials-geometry" "$wallpaper" \
        "$source/data/sample-wallpaper.bmp" "$program/dialset.def" "$@"
}

# Waits until no process runs the installed program any more.
wait_for_program() {
    local deadline=$((SECONDS + 60)) pid
    while [ $SECONDS -lt $deadline ]; do
        local running=0
        for pid in /proc/[0-9]*; do
            [ "$(readlink "$pid/exe" 2>/dev/null)" = "$program/calendar-dials" ] && running=1
        done
        [ $running -eq 0 ] && return 0
        sleep 0.1
    done
    fail "the program was still running after 60 seconds"
}

# At login: GLib, as a session does, launches the autostart entry, on the last day of 2026.
# libfaketime keeps its clock in shared memory that the first preloaded process makes and
# removes as it ends, and gio returns as soon as it has started the entry: a shell that stays
# until the program has stamped and ended holds that memory for every process of the launch.
cp "$source/data/sample-wallpaper.bmp" "$wallpaper"
at_time '2026-12-31 12:00:00' bash -c "$(declare -f wait_for_program fail)"'
    program=$1 wallpaper=$2 sample=$3
    gio launch "$4" || exit 3
    deadline=$((SECONDS + 60))
    while cmp -s "$wallpaper" "$sample" && [ $SECONDS -lt $deadline ]; do
        sleep 0.1
    done
    wait_for_program' _ "$program" "$wallpaper" "$source/data/sample-wallpaper.bmp" "$entry" ||
    fail "GLib could not launch the autostart entry, or the program did not end"
check_stamped "$source/data/dials/light" 2026-12-31 ||
    fail "the run at login did not stamp the dials"

# After midnight: the service's command, with the dark set chosen as the README says, on
# 1 January 2027.
cp "$program"/dial-sets/dark/*.bmp "$program/"
cp "$source/data/sample-wallpaper.bmp" "$wallpaper"
# The command line as systemd splits it: quotes with C escapes, %% for a percent sign.
mapfile -d '' afterMidnight < <(/usr/bin/python3 -c '
import shlex, sys
sys.stdout.write("".join(word.replace("%%", "%") + "\0" for word in shlex.split(sys.argv[1])))' \
    "$(sed -n 's/^ExecStart=//p' "$service")")
at_time '2027-01-01 00:00:30' "${afterMidnight[@]}" ||
    fail "the service's command failed"
check_stamped "$source/data/dials/dark" 2027-01-01 ||
    fail "the run after midnight did not stamp the dark dials"

# --- An install for one user, and its removal ---------------------------------------------
user=$work/user
HOME=$user XDG_CONFIG_HOME='' "$cmake" --install "$build" --prefix "$user/.local" >"$work/user-install.log" ||
    fail "the install for one user failed: $(cat "$work/user-install.log")"
userEntry=$user/.config/autostart/calendar-dials.desktop
[ -f "$userEntry" ] || fail "the install for one user did not put the entry into ~/.config/autostart"
grep -qx "Exec=/bin/sh -c .* $user/.local/bin/calendar-dials" "$userEntry" ||
    fail "the user's autostart entry does not run the user's program: $(cat "$userEntry")"
[ -f "$user/.local/share/systemd/user/calendar-dials.timer" ] ||
    fail "the user's timer is not where the user's systemd looks for it"
grep -q 'systemctl --user enable --now calendar-dials.timer' "$work/user-install.log" ||
    fail "the install for one user does not say how to turn the timer on"

xargs -d '\n' rm -f <"$manifest"
left=$(find "$user" ! -type d)
[ -z "$left" ] || fail "uninstalling by the manifest left files behind: $left"

echo "install test passed"

#!/usr/bin/env bash
# Takes the README's pictures of the settings window, light and dark, as a user meets it on a
# first use: a JPEG wallpaper that feh fills the screen with, on a throwaway X screen with a
# session bus of its own, so that your own desktop and settings are not touched.
#
#     tools/make_settings_pictures.sh BUILD
#
# BUILD is a build folder with calendar-dials-settings; the pictures go to docs/. Needs Xvfb,
# feh, xdotool, ImageMagick's import, dbus-run-session and Pillow.
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home/Pictures" "$work/run"
chmod 700 "$work/run"
photo=$work/home/Pictures/holiday.jpg
/usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2], quality=92)' "$repo/data/sample-wallpaper.bmp" "$photo"
printf '#!/bin/sh\nfeh --no-fehbg --bg-fill "%s"\n' "$photo" >"$work/home/.fehbg"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run LANG=C.UTF-8
unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x720x24 3>"$work/display" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=:$(cat "$work/display")
sh "$work/home/.fehbg"

for scheme in light dark; do
    # libadwaita's own switch of the style, in place of a desktop's colour-scheme setting.
    ADW_DEBUG_COLOR_SCHEME=prefer-$scheme dbus-run-session -- bash -c '
        "$1/calendar-dials-settings" & window=$!
        for _ in $(seq 120); do
            id=$(xdotool search --onlyvisible --name "^Calendar Dials$" 2>/dev/null | tail -1) || true
            # The check ends with its verdict in place of "Checking…"; a second is ample after
            # the window shows.
            [ -n "$id" ] && break
            sleep 0.25
        done
        sleep 3
        # The whole screen, cut to the window: the window alone is not always given at once.
        eval "$(xdotool getwindowgeometry --shell "$id")"
        import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
        kill "$window"' _ "$build" "$repo/docs/settings-$scheme.png"
done
ls "$repo"/docs/settings-*.png

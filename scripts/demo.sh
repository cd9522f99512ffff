#!/usr/bin/env bash
# Builds the program and shows what a user sees after one run: a throwaway X screen (Xvfb) whose
# desktop background feh paints from a copy of the shipped sample wallpaper, the program run
# once in that session, and a screenshot of the whole screen saved as out/demo.png. The stamped
# wallpaper file itself is kept as out/demo.bmp. The user's own desktop is not touched.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

scripts/deps.sh demo

build=${CALENDAR_DIALS_BUILD_DIR:-build}
# An existing build folder keeps the generator it was made with; a new one uses Ninja like the
# test script, so that both can share it.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target calendar-dials -j "$(nproc)" >/dev/null
# The build folder is a program folder: the dials and dialset.def lie beside the executable.
program=$(cd "$build" && pwd)/calendar-dials

work=$(mktemp -d)
xserver=
cleanup() {
    if [ -n "$xserver" ]; then
        kill "$xserver" 2>/dev/null || true
        wait "$xserver" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/home"
wallpaper="$work/wallpaper.bmp"
cp data/sample-wallpaper.bmp "$wallpaper"
size=$(/usr/bin/python3 -c 'import sys; from PIL import Image; print("%dx%d" % Image.open(sys.argv[1]).size)' \
    "$wallpaper")

# A screen as large as the wallpaper, so that feh shows it pixel for pixel. Xvfb writes the
# display number it found free to the pipe.
exec 3< <(Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 "${size}x24" 2>"$work/xvfb.log")
xserver=$!
read -r -t 60 number <&3 || { echo "demo: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
exec 3<&-

# Only what a session of a plain window manager gives the program: feh painted the background
# and recorded it in ~/.fehbg, which is how the program finds the wallpaper.
session=(env -i "PATH=$PATH" "HOME=$work/home" "DISPLAY=:$number")
if [ -n "${TZ:-}" ]; then
    session+=("TZ=$TZ")
fi
"${session[@]}" feh --bg-center "$wallpaper"
"${session[@]}" "$program"

# The program reports nothing; an unchanged file is how an abandoned run shows.
if cmp -s "$wallpaper" data/sample-wallpaper.bmp; then
    echo "demo: the run left the wallpaper unchanged" >&2
    exit 1
fi

mkdir -p out
cp "$wallpaper" out/demo.bmp
# The screen as the user sees it; it must be the stamped wallpaper, or feh was not run again.
/usr/bin/python3 - ":$number" out/demo.bmp out/demo.png <<'PYTHON'
import sys
import time
from PIL import Image, ImageChops, ImageGrab

display, stamped_path, screenshot_path = sys.argv[1:]
stamped = Image.open(stamped_path).convert("RGB")
# Looked at again until it shows the new picture, for a minute at most, so that a busy machine's
# slow repaint is waited for and a screen that never changes still ends the demo.
deadline = time.monotonic() + 60
while True:
    screen = ImageGrab.grab(xdisplay=display).convert("RGB")
    if ImageChops.difference(screen, stamped).getbbox() is None:
        break
    if time.monotonic() > deadline:
        sys.exit("demo: the screen does not show the stamped wallpaper")
    time.sleep(0.25)
screen.save(screenshot_path)
PYTHON
echo "The screen after the run, $(date +%F): $repo/out/demo.png (stamped file: $repo/out/demo.bmp)"

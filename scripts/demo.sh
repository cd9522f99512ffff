#!/usr/bin/env bash
# Builds the program and shows what one run does: it stamps today's dials onto a copy of the
# sample wallpaper, with a settings store of its own so that the desktop's real settings stay
# as they are, and leaves the result as out/demo.bmp and out/demo.png.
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
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/config"
wallpaper="$work/wallpaper.bmp"
cp data/sample-wallpaper.bmp "$wallpaper"
uri=$(/usr/bin/python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' \
    "$wallpaper")

# Only what a GNOME session would give the program, and a keyfile store in the scratch folder.
session=(env -i "PATH=$PATH" "HOME=$work/home" "XDG_CONFIG_HOME=$work/config"
    GSETTINGS_BACKEND=keyfile XDG_CURRENT_DESKTOP=GNOME)
if [ -n "${TZ:-}" ]; then
    session+=("TZ=$TZ")
fi
if [ -n "${XDG_DATA_DIRS:-}" ]; then
    session+=("XDG_DATA_DIRS=$XDG_DATA_DIRS")
fi

"${session[@]}" gsettings set org.gnome.desktop.background picture-uri "'$uri'"
"${session[@]}" "$program"

# The program reports nothing; an unchanged file is how an abandoned run shows.
if cmp -s "$wallpaper" data/sample-wallpaper.bmp; then
    echo "demo: the run left the wallpaper unchanged" >&2
    exit 1
fi

mkdir -p out
cp "$wallpaper" out/demo.bmp
if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' \
        out/demo.bmp out/demo.png
else
    convert out/demo.bmp out/demo.png
fi
echo "Stamped wallpaper for $(date +%F): $repo/out/demo.png (BMP: $repo/out/demo.bmp)"

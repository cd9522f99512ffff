#!/usr/bin/env bash
# The on-screen tests: installs the desktop components they run (an X server, feh, pcmanfm,
# pcmanfm-qt, xfdesktop with xfwm4, headless sway with grim, ImageMagick for X screenshots),
# builds the program and runs the tests labelled "screen". Each shows that its desktop really
# displays the stamped wallpaper after one run. Here a missing component fails its test rather
# than skipping it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build

screen=(xvfb imagemagick faketime python3-pil dbus-daemon
    feh pcmanfm pcmanfm-qt xfdesktop4 xfwm4 xfconf sway swaybg grim)
missing=()
for package in "${screen[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    if [ "$status" != "install ok installed" ]; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt=(apt-get -o DPkg::Lock::Timeout=600)
    if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
        "${apt[@]}" update
        "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
    fi
fi

build=${CALENDAR_DIALS_BUILD_DIR:-build}
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target calendar-dials -j "$(nproc)"
CALENDAR_DIALS_SCREEN_REQUIRED=1 ctest --test-dir "$build" -L screen --output-on-failure

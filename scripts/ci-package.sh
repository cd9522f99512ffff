#!/usr/bin/env bash
# Builds the two packages, the Debian package and the Windows zip, and checks them: the Debian
# package is installed on this machine with dpkg -i, its program run as a session would run it,
# a dial set chosen, the package installed again (the choice must survive), then removed and
# purged. The Windows zip must hold the program folder. Meant for CI on a fresh Debian 12
# machine, as root; installs the packages it needs. Leaves the packages in out/packages/.
#
#   scripts/ci-package.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

scripts/deps.sh package

builds=${CALENDAR_DIALS_PACKAGE_BUILD_DIR:-$repo/build-packages}
out=$repo/out/packages
mkdir -p "$out"

fail() {
    echo "ci-package: FAIL: $*" >&2
    exit 1
}

# --- The Debian package ---------------------------------------------------------------------
# The placement file and the default dial pictures live in /etc/calendar-dials, where dpkg
# keeps a user's changes across upgrades; the program folder links to them.
cmake -S . -B "$builds/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALENDAR_DIALS_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCALENDAR_DIALS_SETTINGS_DIR=/etc/calendar-dials >/dev/null
cmake --build "$builds/linux" -j "$(nproc)" >/dev/null
rm -f "$builds/linux"/*.deb
(cd "$builds/linux" && cpack -G DEB >/dev/null)
deb=$(ls "$builds/linux"/calendar-dials_*.deb)
cp "$deb" "$out/"
echo "ci-package: built $deb"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package's Depends were not worked out"
# Debian's policy checks; the warnings that remain are explained in docs/packaging.md.
lintian --fail-on error "$deb" || fail "lintian finds errors in the package"

if dpkg-query -W calendar-dials >/dev/null 2>&1; then
    fail "calendar-dials is installed on this machine already; this check installs and purges it"
fi
work=$(mktemp -d)
cleanup() {
    dpkg --purge calendar-dials >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

dpkg -i "$deb" >/dev/null
program=/usr/lib/calendar-dials
[ "$(readlink -f /usr/bin/calendar-dials)" = "$program/calendar-dials" ] ||
    fail "/usr/bin/calendar-dials does not lead to the program folder"
[ -f /etc/xdg/autostart/calendar-dials.desktop ] || fail "no autostart entry"
[ -f /usr/lib/systemd/user/calendar-dials.timer ] || fail "no systemd user timer"
if command -v systemctl >/dev/null; then
    [ -L /etc/systemd/user/timers.target.wants/calendar-dials.timer ] ||
        fail "installing did not turn the timer on for every user"
fi

# The installed program, run by a GNOME session with a settings store of its own.
mkdir -p "$work/home" "$work/config"
wallpaper=$work/wallpaper.bmp
session=(env -i "PATH=$PATH" "HOME=$work/home" "XDG_CONFIG_HOME=$work/config"
    GSETTINGS_BACKEND=keyfile XDG_CURRENT_DESKTOP=GNOME TZ=UTC)
"${session[@]}" gsettings set org.gnome.desktop.background picture-uri "'file://$wallpaper'"
# libfaketime is preloaded directly rather than through the faketime wrapper, whose semaphore
# a killed wrapper can leave behind for a later one with the same process id.
libraries=(/usr/lib/*/faketime/libfaketime.so.1)
libfaketime=${libraries[0]}
run_and_check() {
    local dials=$1
    cp data/sample-wallpaper.bmp "$wallpaper"
    # 2026-12-31, a Thursday: December's and the last day's hands end straight up.
    "${session[@]}" "LD_PRELOAD=$libfaketime" "FAKETIME=@2026-12-31 12:00:00" /usr/bin/calendar-dials
    /usr/bin/python3 tests/check_stamped.py "$wallpaper" data/sample-wallpaper.bmp \
        /etc/calendar-dials/dialset.def "$dials" hi31.bmp 0,-25 0,-25 -11,22
}
run_and_check "$program/dial-sets/light" || fail "the installed program did not stamp the light dials"

# Choosing the dark set as the README says: the copies land in /etc/calendar-dials through the
# program folder's links, and installing the package again keeps them.
cp "$program"/dial-sets/dark/*.bmp "$program/"
cmp -s /etc/calendar-dials/tuki.bmp "$program/dial-sets/dark/tuki.bmp" ||
    fail "copying a dial set into the program folder did not reach /etc/calendar-dials"
dpkg -i "$deb" >/dev/null
run_and_check "$program/dial-sets/dark" || fail "the chosen dark dials did not survive a reinstall"

dpkg -r calendar-dials >/dev/null
[ ! -e /usr/bin/calendar-dials ] && [ ! -e "$program/calendar-dials" ] || fail "removing left the program"
[ ! -e /etc/systemd/user/timers.target.wants/calendar-dials.timer ] || fail "removing left the timer on"
dpkg --purge calendar-dials >/dev/null
[ ! -e /etc/calendar-dials ] && [ ! -e /etc/xdg/autostart/calendar-dials.desktop ] ||
    fail "purging left the configuration behind"
echo "ci-package: the Debian package installs, runs, keeps a chosen dial set and goes away cleanly"

# --- The Windows zip --------------------------------------------------------------------------
if [ ! -f cmake/mingw-w64-x86_64.cmake ]; then
    fail "the Windows cross build (cmake/mingw-w64-x86_64.cmake) is missing"
fi
cmake -S . -B "$builds/windows" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DCALENDAR_DIALS_TESTS=OFF >/dev/null
cmake --build "$builds/windows" -j "$(nproc)" >/dev/null
rm -f "$builds/windows"/*.zip
(cd "$builds/windows" && cpack -G ZIP >/dev/null)
zip=$(ls "$builds/windows"/calendar-dials-*-windows-x64.zip)
cp "$zip" "$out/"
listing=$(cmake -E tar tf "$zip")
folder=$(basename "$zip" .zip)
for name in calendar-dials.exe HOW-TO.txt dialset.def tuki.bmp hi28.bmp hi29.bmp hi30.bmp hi31.bmp \
    yobi.bmp dial-sets/light/tuki.bmp dial-sets/dark/yobi.bmp; do
    grep -qx "$folder/$name" <<<"$listing" || fail "the zip lacks $name"
done
file "$builds/windows/calendar-dials.exe" | grep -q 'PE32+ executable (GUI) x86-64' ||
    fail "calendar-dials.exe is not a 64-bit Windows GUI program"
echo "ci-package: built $zip"

#!/usr/bin/env bash
# Builds the packages, the Debian package, the Windows zip and the Windows Installer package,
# and checks them: the Debian package is installed on this machine with dpkg -i, its program run
# as a session would run it, a dial set chosen, the package installed again (the choice must
# survive), then removed and purged. The Windows zip must hold the program folder. The Windows
# Installer package is installed under Wine in a throwaway prefix, for one user and for the
# machine, its logon run must stamp the wallpaper, an upgrade must keep the user's placement and
# an uninstall must leave nothing behind (tests/windows/msi_wine.py). Meant for CI on a fresh
# Debian 12 machine, as root; installs the packages it needs. Leaves the packages in
# out/packages/.
#
#   scripts/ci-package.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. scripts/wine_prefix.sh

scripts/deps.sh package windows

builds=${CALENDAR_DIALS_PACKAGE_BUILD_DIR:-$repo/build-packages}
# A build folder that the caller has configured already keeps its build type and its tests:
# scripts/test.sh hands over the suite's own, so that the packages hold the very programs that
# its tests ran, built once. A new folder is a Release build without the tests.
linuxBuild=$(realpath -m "${CALENDAR_DIALS_PACKAGE_LINUX_BUILD_DIR:-$builds/linux}")
windowsBuild=$(realpath -m "${CALENDAR_DIALS_PACKAGE_WINDOWS_BUILD_DIR:-$builds/windows}")
linuxOptions=()
windowsOptions=()
newBuild=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCALENDAR_DIALS_TESTS=OFF)
[ -f "$linuxBuild/CMakeCache.txt" ] || linuxOptions=("${newBuild[@]}")
[ -f "$windowsBuild/CMakeCache.txt" ] ||
    windowsOptions=("${newBuild[@]}" --toolchain cmake/mingw-w64-x86_64.cmake)
out=$repo/out/packages
mkdir -p "$out"

fail() {
    echo "ci-package: FAIL: $*" >&2
    exit 1
}

# --- The Debian package ---------------------------------------------------------------------
# The placement file and the default dial pictures live in /etc/calendar-dials, where dpkg
# keeps a user's changes across upgrades; the program folder links to them.
cmake -S . -B "$linuxBuild" "${linuxOptions[@]}" \
    -DCMAKE_INSTALL_PREFIX=/usr -DCALENDAR_DIALS_SETTINGS_DIR=/etc/calendar-dials >/dev/null
cmake --build "$linuxBuild" -j "$(nproc)" >/dev/null
rm -f "$linuxBuild"/*.deb
(cd "$linuxBuild" && cpack -G DEB >/dev/null)
deb=$(ls "$linuxBuild"/calendar-dials_*.deb)
cp "$deb" "$out/"
echo "ci-package: built $deb"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package's Depends were not worked out"
# Debian's policy checks; the warnings that remain are explained in docs/packaging.md.
# lintian leaves a file of its own in the temporary folder; it gets a folder of its own.
lintianTemporary=$(mktemp -d)
TMPDIR=$lintianTemporary lintian --fail-on error "$deb" || {
    rm -rf "$lintianTemporary"
    fail "lintian finds errors in the package"
}
rm -rf "$lintianTemporary"

# The check installs the package on the machine: runs from other checkouts take turns here,
# each holding the lock until it has purged the package again.
mkdir -p /run/lock
exec 9>/run/lock/calendar-dials-package-check.lock
if ! flock -w 3600 9; then
    fail "another run of this check held the machine's package for an hour"
fi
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
# The modules that the program loads from its folder when a wallpaper's format or the desktop
# needs them, with the libraries behind them, which the package's Depends must have brought.
for module in calendar-dials-encoders.so calendar-dials-gsettings.so calendar-dials-xfce.so \
    calendar-dials-kde.so calendar-dials-sway.so calendar-dials-xscreen.so; do
    [ -f "$program/$module" ] || fail "the package lacks $program/$module"
    if ldd "$program/$module" | grep -q 'not found'; then
        fail "the package's Depends lack libraries of $module: $(ldd "$program/$module" | grep 'not found')"
    fi
done
for library in libjson-glib libxcb-randr0 libpng; do
    dpkg-deb -f "$deb" Depends | grep -q "$library" || fail "the package does not depend on $library"
done
mapfile -t dialSets < <(/usr/bin/python3 tools/dial_labels.py sets)
[ ${#dialSets[@]} -ge 2 ] || fail "no dial sets are listed"
for set in "${dialSets[@]}"; do
    for name in tuki.bmp hi28.bmp hi29.bmp hi30.bmp hi31.bmp yobi.bmp tuki.png hi28.png hi29.png \
        hi30.png hi31.png yobi.png; do
        cmp -s "$program/dial-sets/$set/$name" "data/dials/$set/$name" ||
            fail "the package's $set dial set lacks $name"
    done
done
for language in $(sed 's/#.*//' po/LINGUAS); do
    [ -f "/usr/share/locale/$language/LC_MESSAGES/calendar-dials.mo" ] ||
        fail "the package lacks the $language messages of calendar-dials-setup"
done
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
    "${session[@]}" "LD_PRELOAD=$libfaketime" "FAKETIME=@2026-12-31 12:00:00" /usr/bin/calendar-dials
    # The package's build tree has the geometry tool, which never goes into the package.
    /usr/bin/python3 tests/check_stamped.py "$linuxBuild/calendar-dials-geometry" "$wallpaper" \
        data/sample-wallpaper.bmp /etc/calendar-dials/dialset.def "$dials" 2026-12-31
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
# From here on the package is another run's to install.
flock -u 9

# --- The Windows zip --------------------------------------------------------------------------
if [ ! -f cmake/mingw-w64-x86_64.cmake ]; then
    fail "the Windows cross build (cmake/mingw-w64-x86_64.cmake) is missing"
fi
cmake -S . -B "$windowsBuild" "${windowsOptions[@]}" >/dev/null
cmake --build "$windowsBuild" -j "$(nproc)" >/dev/null
rm -f "$windowsBuild"/*.zip
(cd "$windowsBuild" && cpack -G ZIP >/dev/null)
zip=$(ls "$windowsBuild"/calendar-dials-*-windows-x64.zip)
cp "$zip" "$out/"
listing=$(cmake -E tar tf "$zip")
folder=$(basename "$zip" .zip)
for name in calendar-dials.exe calendar-dials-settings.exe HOW-TO.txt dialset.def tuki.bmp \
    hi28.bmp hi29.bmp hi30.bmp hi31.bmp yobi.bmp dial-sets/light/tuki.bmp dial-sets/dark/yobi.bmp \
    dial-sets/dark/yobi.png dial-sets/light-de/yobi.bmp dial-sets/dark-ja/yobi.png \
    locale/de/LC_MESSAGES/calendar-dials.mo locale/ja/LC_MESSAGES/calendar-dials.mo; do
    grep -qx "$folder/$name" <<<"$listing" || fail "the zip lacks $name"
done
file "$windowsBuild/calendar-dials.exe" | grep -q 'PE32+ executable (GUI) x86-64' ||
    fail "calendar-dials.exe is not a 64-bit Windows GUI program"
echo "ci-package: built $zip"

# --- The Windows Installer package ------------------------------------------------------------
rm -f "$windowsBuild"/*.msi
cmake --build "$windowsBuild" --target msi >/dev/null
msi=$(ls "$windowsBuild"/calendar-dials-*-windows-x64.msi)
cp "$msi" "$out/"
echo "ci-package: built $msi"
# The same program folder as a later version, for the upgrade.
version=$(basename "$msi" -windows-x64.msi)
version=${version#calendar-dials-}
laterVersion=${version%.*}.$((${version##*.} + 1))
later=$work/calendar-dials-$laterVersion-windows-x64.msi
cmake -D VERSION="$laterVersion" -D PROGRAM_FOLDER="$windowsBuild/msi-stage" \
    -D WXS="$repo/packaging/windows/calendar-dials.wxs" -D OUTPUT="$later" -P cmake/pack_msi.cmake
# A Wine prefix of its own, removed with its server by the cleanup.
export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
cleanup() {
    end_wine_prefix "$WINEPREFIX"
    rm -rf "$work"
}
wineboot --init >/dev/null 2>&1
# A prefix just made keeps its service database locked by a start that never ends, so that
# the Task Scheduler service, which the package's helper needs, could not start; a new server
# for the runs starts with none.
wineserver -k >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1
/usr/bin/python3 tests/windows/msi_wine.py --msi "$msi" --later-msi "$later" \
    --geometry-tool "$linuxBuild/calendar-dials-geometry" \
    --faketime-library "$libfaketime" ||
    fail "the Windows Installer package does not install, run, upgrade or uninstall as it should"
echo "ci-package: the Windows Installer package installs, stamps, upgrades keeping the placement and uninstalls cleanly"

#!/usr/bin/env bash
# Builds the Debian package from this source tree, as the release is built, and leaves it in
# the current folder:
#
#   scripts/build-deb.sh
#   sudo apt install ./calendar-dials_*.deb
#
# Installs the build dependencies first where they are missing (with sudo), builds without the
# tests, in parallel, in build-deb/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(pwd)
"$repo/scripts/deps.sh" package
build=$repo/build-deb
# Debian's own compiler and linker hardening flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALENDAR_DIALS_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCALENDAR_DIALS_SETTINGS_DIR=/etc/calendar-dials >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/calendar-dials_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
cp "$build"/calendar-dials_*.deb "$out/"
ls "$out"/calendar-dials_*.deb

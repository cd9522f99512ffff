#!/usr/bin/env bash
# The Windows tests: cross-builds calendar-dials.exe for Windows x64 with Debian's MinGW-w64
# toolchain and runs its tests under Wine in a throwaway Wine prefix: the executable end to end,
# and our raster layer against the system's GDI, once as built for Windows and once as built
# for Linux. Installs the Debian packages it needs when any is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine_prefix.sh

scripts/deps.sh windows
# Wine reads file names in the locale's encoding; without the locale it cannot name the folder
# of the code page 932 test. It also takes the user's display language from LANG only where
# the system has that locale (else English), which the settings' language test sets.
for name in ja_JP de_DE; do
    if ! locale -a | grep -qi "^$name\.utf-\?8$"; then
        localedef -i "$name" -f UTF-8 "$name.UTF-8"
    fi
done

windowsBuild=${CALENDAR_DIALS_WINDOWS_BUILD_DIR:-build-windows}
linuxBuild=${CALENDAR_DIALS_GDI_CHECK_BUILD_DIR:-build-gdi-check}
python=/usr/bin/python3

# A Wine prefix of its own, made afresh and removed at the end together with its server.
scratch=$(mktemp -d /tmp/calendar-dials-wine.XXXXXX)
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
cleanup() {
    end_wine_prefix "$WINEPREFIX"
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
# One server for all the runs, rather than one started and stopped around each.
wineserver -p >/dev/null 2>&1
wineboot --init >/dev/null 2>&1

# The Linux build comes first: the Windows build's geometry is checked against its geometry tool.
cmake -S . -B "$linuxBuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCALENDAR_DIALS_GDI_CHECK=ON -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$linuxBuild" -j "$(nproc)" --target raster_compose gdi_compose calendar-dials-geometry

cmake --preset windows -B "$windowsBuild" -DPython3_EXECUTABLE="$python" \
    -DCALENDAR_DIALS_NATIVE_GEOMETRY_TOOL="$PWD/$linuxBuild/calendar-dials-geometry" >/dev/null
cmake --build "$windowsBuild" -j "$(nproc)"
ctest --test-dir "$windowsBuild" -j 2 --output-on-failure

ctest --test-dir "$linuxBuild" -R '^gdi_agreement$' --output-on-failure

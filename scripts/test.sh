#!/usr/bin/env bash
# Builds the program and runs the whole test suite: the Linux suite (unit, end-to-end, desktop
# and on-screen tests), the same suite but its on-screen tests and source checks under
# AddressSanitizer and UndefinedBehaviorSanitizer, both fuzzers for a bounded time, the Windows
# build under Wine against the system's GDI, and the two packages. Installs the Debian packages
# each part needs when any is missing.
#
#   scripts/test.sh           everything, as CI runs it
#   scripts/test.sh --quick   the Linux suite alone
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
if [ "${1:-}" = "--quick" ]; then
    quick=1
fi

stage() {
    echo
    echo "==== $* ($(date -u +%H:%M:%S))"
}

# The on-screen tests' X servers and shells make the system's socket folders in /tmp where a
# machine has none yet; those that this run made go again, once nothing is left in them.
made=()
for folder in /tmp/.X11-unix /tmp/.ICE-unix; do
    [ -e "$folder" ] || made+=("$folder")
done
remove_made() {
    local folder
    for folder in "${made[@]}"; do
        rmdir "$folder" 2>/dev/null || true
    done
}
trap remove_made EXIT

stage "Linux suite"
scripts/deps.sh test screen
build=${CALENDAR_DIALS_BUILD_DIR:-build}
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
# With every component installed, an on-screen test that cannot start its desktop fails rather
# than skipping. The comparison with GDI, which a former run's Windows stage may have turned on
# in this build, runs in that stage's Wine prefix.
CALENDAR_DIALS_SCREEN_REQUIRED=1 ctest --test-dir "$build" -j "$(nproc)" --output-on-failure \
    --exclude-regex '^gdi_agreement$'

[ "$quick" -eq 1 ] && exit 0

stage "Linux suite under the sanitizers"
scripts/ci-sanitize.sh
stage "Fuzzers"
scripts/ci-fuzz.sh
# The later stages build on the Linux suite's build and the Windows stage's, rather than
# building the same programs again: the packages hold the programs that the tests ran.
windowsBuild=${CALENDAR_DIALS_WINDOWS_BUILD_DIR:-build-windows}
stage "Windows build under Wine"
CALENDAR_DIALS_GDI_CHECK_BUILD_DIR=$build CALENDAR_DIALS_WINDOWS_BUILD_DIR=$windowsBuild scripts/ci-windows.sh
stage "Packages"
CALENDAR_DIALS_PACKAGE_LINUX_BUILD_DIR=$build CALENDAR_DIALS_PACKAGE_WINDOWS_BUILD_DIR=$windowsBuild \
    scripts/ci-package.sh
stage "All passed"

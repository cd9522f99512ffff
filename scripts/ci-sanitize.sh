#!/usr/bin/env bash
# Builds the program and the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own and runs the suite through CTest, all but the on-screen tests and
# the checks of the source tree. A sanitizer report aborts the process in which it is made, so it
# fails the test that ran it; the end-to-end tests run the instrumented program too.
#
# GCC's sanitizers: their run-time is a shared library, which the tests that start the program
# with faketime's preloaded library allow to come second (verify_asan_link_order=0). Clang's,
# linked into the program, deadlock at start-up under that library.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

build=${CALENDAR_DIALS_SANITIZE_BUILD_DIR:-build-sanitize}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCALENDAR_DIALS_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The on-screen tests run the same program through the same paths as the desktop tests, beside
# the desktops' own shells, which take most of their time, and the checks of the source tree run
# none of the program: the Linux suite has run both already.
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --label-exclude '^(screen|source)$'

#!/usr/bin/env bash
# Builds the program and runs the whole test suite. Installs the Debian packages the build and
# the tests need when any is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

build=${CALENDAR_DIALS_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure

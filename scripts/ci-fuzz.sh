#!/usr/bin/env bash
# Builds the libFuzzer harnesses with Clang, AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them side by side, each on its seed corpus, for a bounded time. Any crash, leak, timeout, excess of memory or
# sanitizer report ends that harness with an error, and this script with it.
#
#   CALENDAR_DIALS_FUZZ_SECONDS   seconds for the harnesses, which run side by side (default 60)
#   CALENDAR_DIALS_FUZZ_BUILD_DIR build folder (default build-fuzz)
#
# What a harness finds is saved under <build>/artifacts/; the inputs it learns go to
# <build>/corpus-<harness>/ and are used again by the next run in the same build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh fuzz

build=${CALENDAR_DIALS_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${CALENDAR_DIALS_FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCALENDAR_DIALS_FUZZ=ON -DCALENDAR_DIALS_TESTS=OFF >/dev/null
cmake --build "$build" --target bmp_reader_fuzzer placement_fuzzer picture_decoders_fuzzer \
    message_catalogue_fuzzer calendar-dials-translations

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build/artifacts"

# The first folder takes what the harness learns; the others are seeds it only reads. Each
# harness writes to a log of its own, printed when it ends.
pids=()
fuzz() {
    local harness=$1
    shift
    mkdir -p "$build/corpus-$harness"
    "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$harness-" \
        "$build/corpus-$harness" "$@" >"$build/$harness.log" 2>&1 &
    pids+=("$!:$harness")
}

fuzz bmp_reader_fuzzer fuzz/corpus/bmp tests/data/bmpsuite/g
fuzz placement_fuzzer fuzz/corpus/placement
fuzz picture_decoders_fuzzer fuzz/corpus/pictures
# The build's own catalogues to start from.
fuzz message_catalogue_fuzzer "$build/locale"/*/LC_MESSAGES

failed=0
for entry in "${pids[@]}"; do
    harness=${entry#*:}
    if wait "${entry%%:*}"; then
        echo "== $harness, $seconds s: nothing found"
        tail -n 8 "$build/$harness.log"
    else
        echo "== $harness, $seconds s: FAILED"
        cat "$build/$harness.log"
        failed=1
    fi
done
exit "$failed"

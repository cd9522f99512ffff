#!/usr/bin/env bash
# Benchmarks calendar-dials against cp, ImageMagick and Pillow on 4K and 8K wallpapers, and the
# setup's copy of a photo for a screen against ImageMagick and Pillow.
#
#   bash bench/bench.sh                 # full run
#   bash bench/bench.sh --quick         # fewer runs, for a first look
#   bash bench/bench.sh [--quick] --copy   # the setup's copy alone
#
# Everything the run touches lives on tmpfs, so that the disk's speed is not what gets
# measured. Times are only compared within one hyperfine invocation, in which the commands that
# are set against each other take turns in rounds, so that they share the machine's state; peak
# memory comes from GNU time's maximum resident set size.
# Run as root, it also mounts an XFS image with reflink (made on the same tmpfs) and sets an 8K
# run there against a 640 x 360 one and against cp --reflink=auto: where copies share extents,
# a run should cost about the same at any picture size. Every run of the program is timed with
# the GNOME setting in two stores side by side: GLib's keyfile backend, and dconf, with
# dconf-service on a private session bus as a GNOME session has it. A last hyperfine run sets
# the fixed cost of a run, on a 640 x 360 wallpaper, against a process that only starts and
# exits. The setup's copy of a 6000 x 4000 JPEG photo and of a 4096 x 4096 WebP one for a 1920 x
# 1080 screen under zoom takes turns with ImageMagick's and Pillow's, in time and in peak memory.
# Results land in build-bench/bench-results/.
set -euo pipefail

QUICK=0
COPY_ONLY=0
for argument in "$@"; do
    case "$argument" in
        --quick) QUICK=1 ;;
        --copy) COPY_ONLY=1 ;;
        *) echo "usage: bash bench/bench.sh [--quick] [--copy]" >&2; exit 2 ;;
    esac
done

# The commands that a target sets against each other take turns within their hyperfine run, in
# ROUNDS rounds of at least MIN_RUNS_* runs each (see taking_turns).
if ((QUICK)); then
    WARMUP=1
    ROUNDS=2
    MIN_RUNS_4K=3
    MIN_RUNS_8K=2
    MIN_RUNS_COPY=3
    MEMORY_RUNS=3
else
    WARMUP=3
    ROUNDS=3
    MIN_RUNS_4K=10
    MIN_RUNS_8K=5
    MIN_RUNS_COPY=5
    MEMORY_RUNS=5
fi

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH="$REPO/bench"
BUILD="$REPO/build-bench"
RESULTS="$BUILD/bench-results"
# Debian's interpreter, not whichever python3 comes first on PATH: python3-pil belongs to it.
PYTHON=/usr/bin/python3
# The real ImageMagick, not a wrapper that an earlier PATH entry may put in its place.
CONVERT=/usr/bin/convert-im6.q16
# The month dial's corner on every wallpaper; the strip of three dials fits the 4K size.
ORIGIN_X=1200
ORIGIN_Y=800

say() { printf '\n== %s\n' "$*"; }
warn() { printf 'warning: %s\n' "$*" >&2; }

# --- packages -------------------------------------------------------------------------------

install_missing() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    ((EUID == 0)) || sudo=(sudo)
    echo "installing: ${missing[*]}"
    # A stale package list is the usual reason for a failed install, so refresh it once.
    if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"; then
        "${sudo[@]}" apt-get update
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
    fi
}

say "packages"
install_missing hyperfine imagemagick python3-pil time libglib2.0-bin gsettings-desktop-schemas \
    cmake g++ pkg-config libglib2.0-dev xfsprogs dbus-daemon dconf-service dconf-gsettings-backend \
    libgdk-pixbuf-2.0-dev libjpeg62-turbo-dev libwebp-dev
if [[ ! -x $CONVERT ]]; then
    CONVERT=/usr/bin/convert
fi
echo "hyperfine $(hyperfine --version | cut -d' ' -f2), $($CONVERT -version | head -1 | cut -d' ' -f2,3)," \
    "Pillow $($PYTHON -c 'import PIL; print(PIL.__version__)')"

# --- build ----------------------------------------------------------------------------------

say "build (Release, $BUILD)"
cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCALENDAR_DIALS_TESTS=OFF >/dev/null
# The peers take the dials' and hands' places from the program's own geometry tool; the
# setup's copy is made by its own code, without a desktop around it.
cmake --build "$BUILD" --target calendar-dials calendar-dials-geometry calendar-dials-screen-copy \
    -j "$(nproc)" >/dev/null
echo "built $BUILD/calendar-dials and $BUILD/calendar-dials-screen-copy"

# --- scratch space on tmpfs -----------------------------------------------------------------

# The run needs room for a few copies of the 8K image (about 95 MiB each) and for
# ImageMagick's pixel cache, which spills into a file beyond its memory limit.
NEEDED_KIB=$((1536 * 1024))

is_roomy_tmpfs() {
    [[ -d $1 && -w $1 ]] || return 1
    [[ $(stat -f -c %T "$1") == tmpfs ]] || return 1
    (($(df -Pk "$1" | awk 'NR == 2 { print $4 }') >= NEEDED_KIB))
}

pick_scratch_parent() {
    local mount
    for mount in /dev/shm ${XDG_RUNTIME_DIR:+"$XDG_RUNTIME_DIR"} \
        $(awk '$3 == "tmpfs" { print $2 }' /proc/mounts); do
        if is_roomy_tmpfs "$mount"; then
            echo "$mount"
            return
        fi
    done
    warn "no writable tmpfs with $((NEEDED_KIB / 1024)) MiB free; using /tmp, so disk speed may show in the figures"
    echo /tmp
}

WORK=$(mktemp -d "$(pick_scratch_parent)/calendar-dials-bench.XXXXXX")
XFS_MOUNT=""
cleanup() {
    local pid
    for pid in "${BUS_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    if [[ -n $XFS_MOUNT ]]; then
        umount "$XFS_MOUNT" || warn "cannot unmount $XFS_MOUNT"
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
PROGRAM_DIR="$WORK/program"
mkdir -p "$PROGRAM_DIR" "$WORK/magick" "$RESULTS"
echo "scratch: $WORK ($(stat -f -c %T "$WORK"))"

# The program looks for its companions and its modules beside its own executable, so the folder
# holds them all, as an installed one does; GNOME's backend is one of the modules.
cp "$BUILD/calendar-dials" "$BUILD"/calendar-dials-*.so "$PROGRAM_DIR/"
for picture in tuki.bmp hi28.bmp hi29.bmp hi30.bmp hi31.bmp yobi.bmp; do
    cp "$BUILD/$picture" "$PROGRAM_DIR/"
done
printf '%d\r\n%d\r\n' "$ORIGIN_X" "$ORIGIN_Y" >"$PROGRAM_DIR/dialset.def"
# Where the program puts today's dials and hands, as its own code works it out.
GEOMETRY="$WORK/geometry"
"$BUILD/calendar-dials-geometry" --placement "$PROGRAM_DIR/dialset.def" --date "$(date +%F)" >"$GEOMETRY"

# Throwaway settings stores: the program reads and writes them, the user's own stay untouched.
# Each store is named by a settings folder and a backend; `with_store KIND FOLDER CMD...` runs a
# command against one, and `store_env` gives the same as words for env(1), for the timed runs.
export XDG_CURRENT_DESKTOP=GNOME
# The signs of the session that the script was started from would pick a desktop of their own
# for the run that is meant to find none.
unset XDG_SESSION_DESKTOP DESKTOP_SESSION SWAYSOCK KDE_FULL_SESSION
# Keeps ImageMagick's pixel cache on tmpfs as well once it exceeds the memory policy.
export MAGICK_TEMPORARY_PATH="$WORK/magick"
unset GSETTINGS_BACKEND XDG_CONFIG_HOME

# A dconf store is a bus of its own: the bus starts dconf-service on demand, as a session's bus
# does, and the service writes the store of the folders that the bus was started with.
BUS_PIDS=()
start_dconf_bus() {
    local folder=$1
    mkdir -p "$folder/runtime"
    chmod 700 "$folder/runtime"
    XDG_CONFIG_HOME=$folder XDG_RUNTIME_DIR=$folder/runtime \
        dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=2 \
        >"$folder/bus-address" 2>"$folder/bus-pid"
    BUS_PIDS+=("$(cat "$folder/bus-pid")")
}

store_env() {
    local kind=$1 folder=$2
    case "$kind" in
        keyfile) echo "GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$folder" ;;
        dconf) echo "GSETTINGS_BACKEND=dconf XDG_CONFIG_HOME=$folder XDG_RUNTIME_DIR=$folder/runtime" \
            "DBUS_SESSION_BUS_ADDRESS=$(head -1 "$folder/bus-address")" ;;
    esac
}

with_store() {
    local kind=$1 folder=$2
    shift 2
    # The words are the benchmark's own paths, without spaces: mktemp's folder on a tmpfs.
    # shellcheck disable=SC2046
    env $(store_env "$kind" "$folder") "$@"
}

# Points both of GNOME's keys of the store at the wallpaper and checks that the store took it.
point_wallpaper_at() {
    local kind=$1 folder=$2 wallpaper=$3
    mkdir -p "$folder"
    if [[ $kind == dconf && ! -f $folder/bus-address ]]; then
        start_dconf_bus "$folder"
    fi
    with_store "$kind" "$folder" gsettings set org.gnome.desktop.background picture-uri "file://$wallpaper"
    with_store "$kind" "$folder" gsettings set org.gnome.desktop.background picture-uri-dark "file://$wallpaper"
    [[ $(with_store "$kind" "$folder" gsettings get org.gnome.desktop.background picture-uri) == "'file://$wallpaper'" ]]
}

# The program as a hyperfine command, against one store.
program_command() {
    local kind=$1 folder=$2 program=$3
    # shellcheck disable=SC2046
    as_hyperfine_command env $(store_env "$kind" "$folder") "$program"
}

STORES=(keyfile dconf)

# Prints the command's peak resident set size in KiB for each of MEMORY_RUNS runs, comma-separated.
peaks_of() {
    local run peaks=""
    for ((run = 0; run < MEMORY_RUNS; run++)); do
        # A peak is worth nothing if the command did not run: a failed start has one too.
        /usr/bin/time -f %M -o "$WORK/peak" "$@" || {
            warn "$* failed while its peak memory was measured"
            return 1
        }
        peaks+="$(tail -1 "$WORK/peak"),"
    done
    echo "$peaks"
}

# Checks each NAME=RESULT wallpaper against the original, with Pillow's as the reference.
check_results() {
    local original=$1 pillow=$2
    shift 2
    "$PYTHON" "$BENCH/check_composition.py" "$PROGRAM_DIR" "$GEOMETRY" "$original" "$pillow" \
        "$@" "pillow=$pillow"
}

# --- one image size -------------------------------------------------------------------------

# Joins a command into the single string that hyperfine -N splits back into words.
as_hyperfine_command() {
    local joined
    printf -v joined '%q ' "$@"
    echo "${joined% }"
}

# hyperfine times all runs of one command before it starts the next, so a neighbour's build that
# starts between two commands would land on one of them alone, and a ratio of the two would move
# by half from run to run on a shared machine. `taking_turns NAME COMMAND [NAME COMMAND...]` sets
# TURNS to hyperfine's arguments for the pairs, ROUNDS times over ("NAME (round K)"), so that the
# commands take turns within the one hyperfine run; report.py joins each command's rounds.
taking_turns() {
    local -a pairs=("$@")
    local round i
    TURNS=()
    for ((round = 1; round <= ROUNDS; round++)); do
        for ((i = 0; i < ${#pairs[@]}; i += 2)); do
            TURNS+=(-n "${pairs[i]} (round $round)" "${pairs[i + 1]}")
        done
    done
}

bench_size() {
    local width=$1 height=$2 min_runs=$3 target=$4
    local size="${width}x${height}"
    local original="$WORK/original-$size.bmp"
    local convert_wallpaper="$WORK/wallpaper-convert-$size.bmp"
    local pillow_wallpaper="$WORK/wallpaper-pillow-$size.bmp"

    say "$width x $height"
    "$PYTHON" "$BENCH/make_wallpaper.py" "$width" "$height" "$original"
    cp "$original" "$convert_wallpaper"
    cp "$original" "$pillow_wallpaper"
    # One wallpaper and one store for each settings backend, so that each command names its own
    # picture.
    local store program_runs=() program_wallpapers=()
    for store in "${STORES[@]}"; do
        local wallpaper="$WORK/wallpaper-$store-$size.bmp"
        cp "$original" "$wallpaper"
        point_wallpaper_at "$store" "$WORK/config-$store-$size" "$wallpaper"
        program_wallpapers+=("calendar-dials $store=$wallpaper")
        program_runs+=("calendar-dials $store"
            "$(program_command "$store" "$WORK/config-$store-$size" "$PROGRAM_DIR/calendar-dials")")
    done

    local convert_args
    mapfile -t convert_args < <("$PYTHON" "$BENCH/dial_layout.py" \
        --convert-args "$PROGRAM_DIR" --geometry "$GEOMETRY" --wallpaper "$convert_wallpaper")
    local -a cp_cmd=(cp "$original" "$WORK/copy-$size.bmp")
    local -a convert_cmd=("$CONVERT" "${convert_args[@]}")
    local -a pillow_cmd=("$PYTHON" "$BENCH/pillow_compose.py" "$PROGRAM_DIR" "$GEOMETRY" "$pillow_wallpaper")

    # One pass each first: a time is worth nothing if the command did not do the work.
    echo "one pass of each, checked against the original:"
    for store in "${STORES[@]}"; do
        with_store "$store" "$WORK/config-$store-$size" "$PROGRAM_DIR/calendar-dials"
    done
    "${convert_cmd[@]}"
    "${pillow_cmd[@]}"
    check_results "$original" "$pillow_wallpaper" "${program_wallpapers[@]}" \
        "convert=$convert_wallpaper"

    local json="$RESULTS/hyperfine-$size.json"
    echo
    echo "hyperfine (warmup $WARMUP, $ROUNDS rounds of at least $min_runs runs each):"
    # cp and the program take turns; the peers, far slower, run once after them.
    taking_turns cp "$(as_hyperfine_command "${cp_cmd[@]}")" "${program_runs[@]}"
    hyperfine -N --style basic --warmup "$WARMUP" --min-runs "$min_runs" --export-json "$json" \
        "${TURNS[@]}" \
        -n convert "$(as_hyperfine_command "${convert_cmd[@]}")" \
        -n pillow "$(as_hyperfine_command "${pillow_cmd[@]}")" \
        >"$RESULTS/hyperfine-$size.log"
    echo "mean times, $width x $height, from one hyperfine run:"
    "$PYTHON" "$BENCH/report.py" times "$json" "$original" "$target" | tee "$WORK/times-$size.txt"
    # Every timed pass rewrote its own output again, so the last one must still be right.
    echo "after the timed runs:"
    check_results "$original" "$pillow_wallpaper" "${program_wallpapers[@]}" \
        "convert=$convert_wallpaper"

    echo
    echo "peak memory (GNU time %M, $MEMORY_RUNS runs each):"
    local -a figures=("cp=$(peaks_of "${cp_cmd[@]}")")
    for store in "${STORES[@]}"; do
        # shellcheck disable=SC2046
        figures+=("calendar-dials $store=$(peaks_of env $(store_env "$store" "$WORK/config-$store-$size") \
            "$PROGRAM_DIR/calendar-dials")")
    done
    figures+=("convert=$(peaks_of "${convert_cmd[@]}")" "pillow=$(peaks_of "${pillow_cmd[@]}")")
    "$PYTHON" "$BENCH/report.py" memory "$original" "${figures[@]}" | tee "$WORK/memory-$size.txt"
    while read -r line; do
        SUMMARY+=("$width x $height: ${line#target: }")
    done < <(grep -h 'within' "$WORK/times-$size.txt" | sed 's/^ *//')
    while read -r line; do
        SUMMARY+=("$width x $height: $line")
    done < <(grep -h 'median peak' "$WORK/memory-$size.txt" | sed 's/^ *//')

    # The next size needs the room.
    rm -f "$WORK"/*-"$size".bmp
}

# --- XFS with reflink ------------------------------------------------------------------------

# The same program folder with the dials where a 640 x 360 picture has them too, and one
# settings store per wallpaper and backend, so that each command names its own picture.
bench_reflink() {
    if ((EUID != 0)); then
        say "XFS with reflink: skipped, mounting a loop image needs root"
        SUMMARY+=("XFS: skipped (not root)")
        return
    fi
    say "XFS with reflink, 7680 x 4320 against 640 x 360"
    local image="$WORK/xfs.img"
    truncate -s 1G "$image"
    mkfs.xfs -q -m reflink=1 "$image"
    mkdir -p "$WORK/xfs"
    mount -o loop "$image" "$WORK/xfs"
    XFS_MOUNT="$WORK/xfs"
    echo "mounted $(stat -f -c %T "$XFS_MOUNT") on $XFS_MOUNT"

    local program_dir="$WORK/program-xfs"
    cp -r "$PROGRAM_DIR" "$program_dir"
    printf '%d\r\n%d\r\n' 100 60 >"$program_dir/dialset.def"
    local -a runs=()
    local size store
    for size in 640x360 7680x4320; do
        "$PYTHON" "$BENCH/make_wallpaper.py" "${size%x*}" "${size#*x}" "$XFS_MOUNT/original-$size.bmp"
        for store in "${STORES[@]}"; do
            local wallpaper="$XFS_MOUNT/wallpaper-$store-$size.bmp" config="$WORK/config-xfs-$store-$size"
            cp --reflink=auto "$XFS_MOUNT/original-$size.bmp" "$wallpaper"
            point_wallpaper_at "$store" "$config" "$wallpaper"
            runs+=("calendar-dials $store $size" "$(program_command "$store" "$config" "$program_dir/calendar-dials")")
            # One pass first, checked: the timed runs must do the work.
            with_store "$store" "$config" "$program_dir/calendar-dials"
            if cmp -s "$XFS_MOUNT/original-$size.bmp" "$wallpaper"; then
                warn "the $size wallpaper on XFS was not stamped through $store"
            fi
        done
    done
    local -a cp_cmd=(cp --reflink=auto "$XFS_MOUNT/original-7680x4320.bmp" "$XFS_MOUNT/copy.bmp")

    local json="$RESULTS/hyperfine-xfs.json"
    taking_turns "cp --reflink=auto 7680x4320" "$(as_hyperfine_command "${cp_cmd[@]}")" "${runs[@]}"
    hyperfine -N --style basic --warmup "$WARMUP" --min-runs "$MIN_RUNS_8K" --export-json "$json" \
        "${TURNS[@]}" >"$RESULTS/hyperfine-xfs.log"
    echo "mean times on XFS, from one hyperfine run:"
    : >"$WORK/times-xfs.txt"
    for store in "${STORES[@]}"; do
        "$PYTHON" "$BENCH/report.py" sizes "$json" "calendar-dials $store 7680x4320" \
            "calendar-dials $store 640x360" 1.3 | tee -a "$WORK/times-xfs.txt"
    done
    echo
    echo "peak memory (GNU time %M, $MEMORY_RUNS runs each):"
    "$PYTHON" "$BENCH/report.py" memory "$XFS_MOUNT/original-7680x4320.bmp" \
        "cp=$(peaks_of "${cp_cmd[@]}")" \
        "calendar-dials dconf=$(peaks_of env $(store_env dconf "$WORK/config-xfs-dconf-7680x4320") "$program_dir/calendar-dials")" \
        | tee "$WORK/memory-xfs.txt"
    while read -r line; do
        SUMMARY+=("XFS: ${line#target: }")
    done < <(grep -h 'within' "$WORK/times-xfs.txt" | sed 's/^ *//')
    SUMMARY+=("XFS 7680 x 4320: $(grep -h 'median peak' "$WORK/memory-xfs.txt" | sed 's/^ *//')")
}

# --- the fixed cost of a run ----------------------------------------------------------------

# What a run costs before it touches a pixel: the program on a 640 x 360 wallpaper, through each
# store, and with no desktop to ask, against a process that only starts and exits, and env(1)
# alone, which the timed runs of the program go through to name their store.
bench_fixed_cost() {
    say "the fixed cost of a run, 640 x 360"
    local original="$WORK/original-small.bmp" store
    local program_dir="$WORK/program-small"
    cp -r "$PROGRAM_DIR" "$program_dir"
    printf '%d\r\n%d\r\n' 100 60 >"$program_dir/dialset.def"
    "$PYTHON" "$BENCH/make_wallpaper.py" 640 360 "$original"
    local -a runs=(true /bin/true "env true" "env GSETTINGS_BACKEND=keyfile /bin/true")
    # A home of its own too: feh's restore script in the caller's home would count as a desktop.
    mkdir -p "$WORK/home-none"
    runs+=("calendar-dials, no desktop"
        "$(as_hyperfine_command env XDG_CURRENT_DESKTOP= HOME="$WORK/home-none" "$program_dir/calendar-dials")")
    for store in "${STORES[@]}"; do
        local wallpaper="$WORK/wallpaper-small-$store.bmp"
        cp "$original" "$wallpaper"
        point_wallpaper_at "$store" "$WORK/config-small-$store" "$wallpaper"
        with_store "$store" "$WORK/config-small-$store" "$program_dir/calendar-dials"
        if cmp -s "$original" "$wallpaper"; then
            warn "the 640 x 360 wallpaper was not stamped through $store"
        fi
        runs+=("calendar-dials $store" "$(program_command "$store" "$WORK/config-small-$store" "$program_dir/calendar-dials")")
    done
    local json="$RESULTS/hyperfine-fixed.json"
    taking_turns "${runs[@]}"
    hyperfine -N --style basic --warmup "$WARMUP" --min-runs "$MIN_RUNS_4K" --export-json "$json" \
        "${TURNS[@]}" >"$RESULTS/hyperfine-fixed.log"
    echo "mean times, from one hyperfine run:"
    "$PYTHON" "$BENCH/report.py" fixed "$json" true | tee "$WORK/times-fixed.txt"
    while read -r line; do
        SUMMARY+=("$line")
    done < <(grep -h 'fixed cost:' "$WORK/times-fixed.txt" | sed 's/^ *//')
}

# --- the setup's copy of a photo for a screen -----------------------------------------------

# `calendar-dials-setup --convert` makes a copy of the picture as a 1920 x 1080 screen shows it
# under zoom; calendar-dials-screen-copy makes it with the same code and writes it the same
# way, without the check and the desktop's settings around it, as the peers convert alone.
# Each photo's copy takes turns with ImageMagick's and Pillow's in one hyperfine run; every
# result is checked against Pillow's before and after the timed runs. Targets: the JPEG's copy
# in at most TIME_SHARE x ImageMagick's time (the WebP's in at most its time, whose decoding
# cannot be made smaller), both in at most half its peak memory.
bench_copy() {
    local screen=1920x1080 picture
    say "the setup's copy for a $screen screen under zoom"
    for picture in 6000x4000.jpg:0.5 4096x4096.webp:1.0; do
        local name=${picture%%:*} time_share=${picture##*:}
        local size=${name%.*} kind=${name##*.}
        local photo="$WORK/photo-$name"
        "$PYTHON" "$BENCH/make_photo.py" "${size%x*}" "${size#*x}" "$photo"
        echo
        echo "${size/x/ x } ${kind^^} photo, $(($(stat -c %s "$photo") / 1024)) KiB:"
        local ours="$WORK/copy-setup-$kind.bmp" magick="$WORK/copy-convert-$kind.bmp"
        local pillow="$WORK/copy-pillow-$kind.bmp"
        local -a ours_cmd=("$BUILD/calendar-dials-screen-copy" --screen "$screen" --fit zoom
            "$photo" "$ours")
        local -a convert_cmd=("$CONVERT" "$photo" -resize "${screen}^" -gravity center
            -extent "$screen" "$magick")
        local -a pillow_cmd=("$PYTHON" "$BENCH/pillow_fit.py" "$photo" "$screen" "$pillow")
        local setup_name="calendar-dials-setup $kind" convert_name="convert $kind"
        local pillow_name="pillow $kind"

        # One pass each first: a time is worth nothing if the command did not do the work.
        "${ours_cmd[@]}"
        "${convert_cmd[@]}"
        "${pillow_cmd[@]}"
        echo "one pass of each, checked against Pillow's:"
        "$PYTHON" "$BENCH/check_copy.py" "$screen" "$pillow" "$setup_name=$ours" \
            "$convert_name=$magick"

        local json="$RESULTS/hyperfine-copy-$kind.json"
        taking_turns "$setup_name" "$(as_hyperfine_command "${ours_cmd[@]}")" \
            "$convert_name" "$(as_hyperfine_command "${convert_cmd[@]}")" \
            "$pillow_name" "$(as_hyperfine_command "${pillow_cmd[@]}")"
        hyperfine -N --style basic --warmup 1 --min-runs "$MIN_RUNS_COPY" --export-json "$json" \
            "${TURNS[@]}" >"$RESULTS/hyperfine-copy-$kind.log"
        echo "mean times, from one hyperfine run ($ROUNDS rounds of at least $MIN_RUNS_COPY runs):"
        "$PYTHON" "$BENCH/report.py" peers "$json" "$setup_name" "$convert_name" "$time_share" \
            | tee "$WORK/times-copy-$kind.txt"
        echo "after the timed runs:"
        "$PYTHON" "$BENCH/check_copy.py" "$screen" "$pillow" "$setup_name=$ours" \
            "$convert_name=$magick"

        echo "peak memory (GNU time %M, $MEMORY_RUNS runs each):"
        "$PYTHON" "$BENCH/report.py" peer-memory "$setup_name" "$convert_name" 0.5 \
            "$setup_name=$(peaks_of "${ours_cmd[@]}")" \
            "$convert_name=$(peaks_of "${convert_cmd[@]}")" \
            "$pillow_name=$(peaks_of "${pillow_cmd[@]}")" | tee "$WORK/memory-copy-$kind.txt"
        while read -r line; do
            SUMMARY+=("copy: ${line#target: }")
        done < <(grep -h 'target:' "$WORK/times-copy-$kind.txt" "$WORK/memory-copy-$kind.txt" \
            | sed 's/^ *//')
        rm -f "$photo" "$ours" "$magick" "$pillow"
    done
}

SUMMARY=()
if ((!COPY_ONLY)); then
    bench_size 3840 2160 "$MIN_RUNS_4K" 1.3
    bench_size 7680 4320 "$MIN_RUNS_8K" 1.1
    bench_reflink
    bench_fixed_cost
fi
bench_copy

say "summary against the targets"
printf '  %s\n' "${SUMMARY[@]}"
echo "JSON and hyperfine logs: $RESULTS"

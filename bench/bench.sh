#!/usr/bin/env bash
# Benchmarks calendar-dials against cp, ImageMagick and Pillow on 4K and 8K wallpapers.
#
#   bash bench/bench.sh           # full run
#   bash bench/bench.sh --quick   # fewer runs, for a first look
#
# Everything the run touches lives on tmpfs, so that the disk's speed is not what gets
# measured. Times are only compared within one hyperfine invocation, where all four commands
# share the machine's state; peak memory comes from GNU time's maximum resident set size.
# Run as root, it also mounts an XFS image with reflink (made on the same tmpfs) and sets an 8K
# run there against a 640 x 360 one and against cp --reflink=auto: where copies share extents,
# a run should cost about the same at any picture size. Results land in
# build-bench/bench-results/.
set -euo pipefail

QUICK=0
case "${1:-}" in
    "") ;;
    --quick) QUICK=1 ;;
    *) echo "usage: bash bench/bench.sh [--quick]" >&2; exit 2 ;;
esac

if ((QUICK)); then
    WARMUP=1
    MIN_RUNS_4K=5
    MIN_RUNS_8K=3
    MEMORY_RUNS=3
else
    WARMUP=3
    MIN_RUNS_4K=30
    MIN_RUNS_8K=15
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
    cmake g++ pkg-config libglib2.0-dev xfsprogs
if [[ ! -x $CONVERT ]]; then
    CONVERT=/usr/bin/convert
fi
echo "hyperfine $(hyperfine --version | cut -d' ' -f2), $($CONVERT -version | head -1 | cut -d' ' -f2,3)," \
    "Pillow $($PYTHON -c 'import PIL; print(PIL.__version__)')"

# --- build ----------------------------------------------------------------------------------

say "build (Release, $BUILD)"
cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCALENDAR_DIALS_TESTS=OFF >/dev/null
# The peers take the dials' and hands' places from the program's own geometry tool.
cmake --build "$BUILD" --target calendar-dials calendar-dials-geometry -j "$(nproc)" >/dev/null
echo "built $BUILD/calendar-dials"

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
    if [[ -n $XFS_MOUNT ]]; then
        umount "$XFS_MOUNT" || warn "cannot unmount $XFS_MOUNT"
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
PROGRAM_DIR="$WORK/program"
mkdir -p "$PROGRAM_DIR" "$WORK/config" "$WORK/magick" "$RESULTS"
echo "scratch: $WORK ($(stat -f -c %T "$WORK"))"

# The program looks for its companions beside its own executable, so the folder holds both.
cp "$BUILD/calendar-dials" "$PROGRAM_DIR/"
for picture in tuki.bmp hi28.bmp hi29.bmp hi30.bmp hi31.bmp yobi.bmp; do
    cp "$BUILD/$picture" "$PROGRAM_DIR/"
done
printf '%d\r\n%d\r\n' "$ORIGIN_X" "$ORIGIN_Y" >"$PROGRAM_DIR/dialset.def"
# Where the program puts today's dials and hands, as its own code works it out.
GEOMETRY="$WORK/geometry"
"$BUILD/calendar-dials-geometry" --placement "$PROGRAM_DIR/dialset.def" --date "$(date +%F)" >"$GEOMETRY"

# A throwaway settings store: the program reads and writes it, the user's own stays untouched.
export XDG_CURRENT_DESKTOP=GNOME
export XDG_CONFIG_HOME="$WORK/config"
export GSETTINGS_BACKEND=keyfile
# Keeps ImageMagick's pixel cache on tmpfs as well once it exceeds the memory policy.
export MAGICK_TEMPORARY_PATH="$WORK/magick"

point_wallpaper_at() {
    gsettings set org.gnome.desktop.background picture-uri "file://$1"
    gsettings set org.gnome.desktop.background picture-uri-dark "file://$1"
    [[ $(gsettings get org.gnome.desktop.background picture-uri) == "'file://$1'" ]]
}

# Prints the command's peak resident set size in KiB for each of MEMORY_RUNS runs, comma-separated.
peaks_of() {
    local run peaks=""
    for ((run = 0; run < MEMORY_RUNS; run++)); do
        /usr/bin/time -f %M -o "$WORK/peak" "$@"
        peaks+="$(tail -1 "$WORK/peak"),"
    done
    echo "$peaks"
}

# Checks the three composed wallpapers against the original, with Pillow's as the reference.
check_results() {
    local original=$1 program=$2 convert=$3 pillow=$4
    "$PYTHON" "$BENCH/check_composition.py" "$PROGRAM_DIR" "$GEOMETRY" "$original" "$pillow" \
        "calendar-dials=$program" "convert=$convert" "pillow=$pillow"
}

# --- one image size -------------------------------------------------------------------------

# Joins a command into the single string that hyperfine -N splits back into words.
as_hyperfine_command() {
    local joined
    printf -v joined '%q ' "$@"
    echo "${joined% }"
}

bench_size() {
    local width=$1 height=$2 min_runs=$3 target=$4
    local size="${width}x${height}"
    local original="$WORK/original-$size.bmp"
    local program_wallpaper="$WORK/wallpaper-program-$size.bmp"
    local convert_wallpaper="$WORK/wallpaper-convert-$size.bmp"
    local pillow_wallpaper="$WORK/wallpaper-pillow-$size.bmp"

    say "$width x $height"
    "$PYTHON" "$BENCH/make_wallpaper.py" "$width" "$height" "$original"
    for copy in "$program_wallpaper" "$convert_wallpaper" "$pillow_wallpaper"; do
        cp "$original" "$copy"
    done
    point_wallpaper_at "$program_wallpaper"

    local convert_args
    mapfile -t convert_args < <("$PYTHON" "$BENCH/dial_layout.py" \
        --convert-args "$PROGRAM_DIR" --geometry "$GEOMETRY" --wallpaper "$convert_wallpaper")
    local -a cp_cmd=(cp "$original" "$WORK/copy-$size.bmp")
    local -a program_cmd=("$PROGRAM_DIR/calendar-dials")
    local -a convert_cmd=("$CONVERT" "${convert_args[@]}")
    local -a pillow_cmd=("$PYTHON" "$BENCH/pillow_compose.py" "$PROGRAM_DIR" "$GEOMETRY" "$pillow_wallpaper")

    # One pass each first: a time is worth nothing if the command did not do the work.
    echo "one pass of each, checked against the original:"
    "${program_cmd[@]}"
    "${convert_cmd[@]}"
    "${pillow_cmd[@]}"
    check_results "$original" "$program_wallpaper" "$convert_wallpaper" "$pillow_wallpaper"

    local json="$RESULTS/hyperfine-$size.json"
    echo
    echo "hyperfine (warmup $WARMUP, at least $min_runs runs each):"
    hyperfine -N --style basic --warmup "$WARMUP" --min-runs "$min_runs" --export-json "$json" \
        -n cp "$(as_hyperfine_command "${cp_cmd[@]}")" \
        -n calendar-dials "$(as_hyperfine_command "${program_cmd[@]}")" \
        -n convert "$(as_hyperfine_command "${convert_cmd[@]}")" \
        -n pillow "$(as_hyperfine_command "${pillow_cmd[@]}")" \
        >"$RESULTS/hyperfine-$size.log"
    echo "mean times, $width x $height, from one hyperfine run:"
    "$PYTHON" "$BENCH/report.py" times "$json" "$original" "$target" | tee "$WORK/times-$size.txt"
    # Every timed pass rewrote its own output again, so the last one must still be right.
    echo "after the timed runs:"
    check_results "$original" "$program_wallpaper" "$convert_wallpaper" "$pillow_wallpaper"

    echo
    echo "peak memory (GNU time %M, $MEMORY_RUNS runs each):"
    local -a figures=(
        "cp=$(peaks_of "${cp_cmd[@]}")"
        "calendar-dials=$(peaks_of "${program_cmd[@]}")"
        "convert=$(peaks_of "${convert_cmd[@]}")"
        "pillow=$(peaks_of "${pillow_cmd[@]}")"
    )
    "$PYTHON" "$BENCH/report.py" memory "$original" "${figures[@]}" | tee "$WORK/memory-$size.txt"
    SUMMARY+=("$width x $height: $(grep -h 'within' "$WORK/times-$size.txt" | sed 's/^ *target: //')")
    SUMMARY+=("$width x $height: $(grep -h 'median peak' "$WORK/memory-$size.txt" | sed 's/^ *//')")

    # The next size needs the room.
    rm -f "$original" "$program_wallpaper" "$convert_wallpaper" "$pillow_wallpaper" "$WORK/copy-$size.bmp"
}

# --- XFS with reflink ------------------------------------------------------------------------

# The same program folder with the dials where a 640 x 360 picture has them too, and one
# settings store per wallpaper, so that each command names its own picture.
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
    local size
    for size in 640x360 7680x4320; do
        "$PYTHON" "$BENCH/make_wallpaper.py" "${size%x*}" "${size#*x}" "$XFS_MOUNT/original-$size.bmp"
        cp "$XFS_MOUNT/original-$size.bmp" "$XFS_MOUNT/wallpaper-$size.bmp"
        mkdir -p "$WORK/config-$size"
        XDG_CONFIG_HOME="$WORK/config-$size" point_wallpaper_at "$XFS_MOUNT/wallpaper-$size.bmp"
        runs+=(-n "calendar-dials $size"
            "$(as_hyperfine_command env XDG_CONFIG_HOME="$WORK/config-$size" "$program_dir/calendar-dials")")
        # One pass first, checked: the timed runs must do the work.
        XDG_CONFIG_HOME="$WORK/config-$size" "$program_dir/calendar-dials"
        if cmp -s "$XFS_MOUNT/original-$size.bmp" "$XFS_MOUNT/wallpaper-$size.bmp"; then
            warn "the $size wallpaper on XFS was not stamped"
        fi
    done
    local -a cp_cmd=(cp --reflink=auto "$XFS_MOUNT/original-7680x4320.bmp" "$XFS_MOUNT/copy.bmp")

    local json="$RESULTS/hyperfine-xfs.json"
    hyperfine -N --style basic --warmup "$WARMUP" --min-runs "$MIN_RUNS_8K" --export-json "$json" \
        -n "cp --reflink=auto 7680x4320" "$(as_hyperfine_command "${cp_cmd[@]}")" "${runs[@]}" \
        >"$RESULTS/hyperfine-xfs.log"
    echo "mean times on XFS, from one hyperfine run:"
    "$PYTHON" "$BENCH/report.py" sizes "$json" "calendar-dials 7680x4320" \
        "calendar-dials 640x360" 1.5 | tee "$WORK/times-xfs.txt"
    echo
    echo "peak memory (GNU time %M, $MEMORY_RUNS runs each):"
    "$PYTHON" "$BENCH/report.py" memory "$XFS_MOUNT/original-7680x4320.bmp" \
        "cp=$(peaks_of "${cp_cmd[@]}")" \
        "calendar-dials=$(peaks_of env XDG_CONFIG_HOME="$WORK/config-7680x4320" "$program_dir/calendar-dials")" \
        | tee "$WORK/memory-xfs.txt"
    SUMMARY+=("XFS: $(grep -h 'within' "$WORK/times-xfs.txt" | sed 's/^ *target: //')")
    SUMMARY+=("XFS 7680 x 4320: $(grep -h 'median peak' "$WORK/memory-xfs.txt" | sed 's/^ *//')")
}

SUMMARY=()
bench_size 3840 2160 "$MIN_RUNS_4K" 1.3
bench_size 7680 4320 "$MIN_RUNS_8K" 1.1
bench_reflink

say "summary against the targets"
printf '  %s\n' "${SUMMARY[@]}"
echo "JSON and hyperfine logs: $RESULTS"

#!/usr/bin/env bash
# Installs the Debian packages that one or more purposes need (build, test, demo, bench), and
# only when one of them is missing, so that a machine that has them all is left alone and runs
# this without root or network.
set -euo pipefail

usage() {
    echo "usage: $0 build|test|demo|bench..." >&2
    exit 2
}

[ $# -ge 1 ] || usage

# Configuring the tree finds GoogleTest and libpng as well, since the tests are part of the
# default build.
build=(cmake ninja-build g++ pkg-config libglib2.0-dev googletest libgtest-dev libpng-dev)
# What a run of the program needs around it: the gsettings tool and the desktop schemas.
runtime=(libglib2.0-bin gsettings-desktop-schemas)

packages=()
for purpose in "$@"; do
    case "$purpose" in
        build) packages+=("${build[@]}") ;;
        test) packages+=("${build[@]}" "${runtime[@]}" faketime) ;;
        demo) packages+=("${build[@]}" "${runtime[@]}" python3-pil) ;;
        bench) packages+=("${build[@]}" "${runtime[@]}" faketime hyperfine time imagemagick) ;;
        *) usage ;;
    esac
done

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    if [ "$status" != "install ok installed" ]; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
    asRoot=()
elif command -v sudo >/dev/null; then
    asRoot=(sudo env DEBIAN_FRONTEND=noninteractive)
else
    echo "$0: need root or sudo to install ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Waits for another apt or dpkg run to finish rather than failing at once.
apt=(apt-get -o DPkg::Lock::Timeout=600)
# A fresh machine may have no package lists yet; refresh them only when the first try fails.
if ! "${asRoot[@]}" "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
    "${asRoot[@]}" "${apt[@]}" update
    "${asRoot[@]}" "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

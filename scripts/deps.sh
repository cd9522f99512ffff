#!/usr/bin/env bash
# Installs the Debian packages that one or more purposes need (build, test, demo, bench), and
# only when one of them is missing, so that a machine that has them all is left alone and runs
# this without root or network.
set -euo pipefail

usage() {
    echo "usage: $0 build|test|screen|windows|package|fuzz|demo|bench|dials..." >&2
    exit 2
}

[ $# -ge 1 ] || usage

# Configuring the tree finds GoogleTest and libpng as well, since the tests are part of the
# default build.
build=(cmake ninja-build g++ pkg-config libglib2.0-dev googletest libgtest-dev libpng-dev)
# The XFCE backend asks the X server which workspace and monitor are on screen.
build+=(libxcb1-dev libxcb-randr0-dev)
# The Linux encoders: libjpeg-turbo, giflib and libtiff (libpng is above).
build+=(libjpeg62-turbo-dev libgif-dev libtiff-dev)
# The sway backend reads sway's JSON answers with json-glib.
build+=(libjson-glib-dev)
# calendar-dials-setup reads the other picture formats with gdk-pixbuf: WebP, and phones' HEIF and
# AVIF photos, through the loaders that Debian packages beside it; JPEG and WebP with
# libjpeg-turbo (above) and libwebp, at the size that the copy needs (gdk-pixbuf's WebP loader
# shows the first frame of an animated one).
build+=(libgdk-pixbuf-2.0-dev libwebp-dev webp-pixbuf-loader heif-gdk-pixbuf libavif-gdk-pixbuf)
# SVG pictures, through librsvg's loader, which a fresh machine lacks; the setup's size bound is
# tested on one whose header names a huge picture.
build+=(librsvg2-common)
# The setup's messages in other languages are compiled with msgfmt; the translations test
# extracts the texts with xgettext.
build+=(gettext)
# The settings window is GTK 4 with libadwaita.
build+=(libgtk-4-dev libadwaita-1-dev)
# What a run of the program needs around it: the gsettings tool and the desktop schemas.
runtime=(libglib2.0-bin gsettings-desktop-schemas)

# The GIO desktops' tests: their schemas, the dconf service, the xfconf daemon and its query
# tool, a private session bus, an X server, and a JavaScript engine for the Plasma script.
gioDesktops=(cinnamon-desktop-data mate-desktop-common dconf-service dconf-gsettings-backend
    dconf-cli xfconf libxfconf-0-3 dbus-daemon xvfb duktape)

# The fault tests watch the program's flushes with strace; the fuzzing build uses Clang with
# its sanitizer and libFuzzer run-times.
faults=(strace time)
clang=(clang libclang-rt-14-dev)
# The encoder tests read the files back with Pillow; the install test checks the stamped
# wallpaper with it, validates the autostart and menu entries and the AppStream file.
install=(python3-pil desktop-file-utils appstream)
# The setup tests write their HEIF and AVIF pictures with the formats' own encoders.
install+=(libheif-examples libavif-bin)
# tools/make_dials.py draws the dial sets of every language: the locale sources that localedef
# compiles, ICU's names of the calendar fields, and the fonts of Latin, Cyrillic and Han
# characters. The tests draw them again to compare them with the committed pictures.
dials=(python3-pil python3-icu locales fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk)
# The demo shows the stamped wallpaper on a throwaway X screen whose background feh paints.
demoDesktop=(xvfb feh)
# The on-screen tests: an X server, the desktop components that paint the background, headless
# sway with grim, and ImageMagick for X screenshots.
screen=(xvfb imagemagick faketime python3-pil dbus-daemon
    feh pcmanfm pcmanfm-qt xfdesktop4 xfwm4 xfconf sway swaybg grim)
# The full shells read their settings from dconf and draw with Mesa's software GL: GNOME Shell
# (xdotool leaves its overview under X; gnome-screenshot takes its screen as a Wayland
# compositor; the settings window is driven there through the accessibility bus, with its Python
# bindings; gjs runs the shell's notification service, which gnome-shell only recommends),
# Plasma's shell with its window manager and activity manager, the
# file manager that draws MATE's desktop, and Cinnamon with its session manager and settings
# daemon, on X.Org's dummy video driver.
screen+=(dconf-service dconf-gsettings-backend libgl1-mesa-dri gnome-shell xdotool gnome-screenshot
    at-spi2-core python3-pyatspi gjs
    plasma-workspace plasma-desktop kwin-x11 kactivitymanagerd caja
    cinnamon cinnamon-session cinnamon-settings-daemon xserver-xorg-core xserver-xorg-video-dummy)
# xrandr turns on the dummy driver's second output for the test of two monitors.
screen+=(x11-xserver-utils)
# The Windows build and its tests: the cross toolchain, GoogleTest's sources for the unit tests,
# Wine, faketime for the dates of the runs, Pillow for the driver and the PNG check, and the
# locale data for the code page 932 run; for the settings window, an X server for Wine's windows,
# xdotool to find and press them, xclip to read what the window copies and ImageMagick for the
# screenshots.
windows=(g++-mingw-w64-x86-64 googletest wine wine64 faketime python3 python3-pil locales
    xvfb xdotool xclip imagemagick)
# The packages: dpkg-shlibdeps works out Depends and CPack finds executables with file; the
# zip needs the Windows build; the run check needs the settings tools and Pillow; wixl, with
# msibuild from msitools, makes the Windows Installer package, and msiinfo reads it back.
package=(dpkg-dev file g++-mingw-w64-x86-64 libglib2.0-bin gsettings-desktop-schemas faketime
    python3-pil wixl msitools)
# lintian checks the Debian package against Debian's policy.
package+=(lintian)

packages=()
# Wine comes with what it recommends, as it was tested; nothing else does, since the shells'
# recommends (cinnamon-core, gdm3, desktop-base...) change the desktops' defaults and add
# programs that paint the background over the shell under test.
recommended=()
for purpose in "$@"; do
    case "$purpose" in
        build) packages+=("${build[@]}") ;;
        test) packages+=("${build[@]}" "${runtime[@]}" faketime "${faults[@]}" "${gioDesktops[@]}" "${install[@]}"
            "${dials[@]}") ;;
        screen) packages+=("${build[@]}" "${runtime[@]}" "${screen[@]}") ;;
        windows) packages+=("${build[@]}") recommended+=("${windows[@]}") ;;
        package) packages+=("${build[@]}" "${package[@]}") ;;
        fuzz) packages+=("${build[@]}" "${clang[@]}") ;;
        demo) packages+=("${build[@]}" "${runtime[@]}" python3-pil "${demoDesktop[@]}") ;;
        dials) packages+=("${build[@]}" "${dials[@]}") ;;
        # The benchmark times GNOME's setting through dconf-service on a bus of its own as well.
        bench) packages+=("${build[@]}" "${runtime[@]}" faketime hyperfine time imagemagick xfsprogs
            python3-pil dbus-daemon dconf-service dconf-gsettings-backend) ;;
        *) usage ;;
    esac
done

# The packages of a list that are not installed yet.
missing_of() {
    local package status
    for package in $(printf '%s\n' "$@" | sort -u); do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        if [ "$status" != "install ok installed" ]; then
            echo "$package"
        fi
    done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missingWithRecommends < <(missing_of "${recommended[@]}")
[ $((${#missing[@]} + ${#missingWithRecommends[@]})) -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]} ${missingWithRecommends[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
    asRoot=()
elif command -v sudo >/dev/null; then
    asRoot=(sudo env DEBIAN_FRONTEND=noninteractive)
else
    echo "$0: need root or sudo to install ${missing[*]} ${missingWithRecommends[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Waits for another apt or dpkg run to finish rather than failing at once.
apt=(apt-get -o DPkg::Lock::Timeout=600)
# A fresh machine may have no package lists yet; refresh them only when the first try fails.
apt_install() {
    if ! "${asRoot[@]}" "${apt[@]}" install -y "$@"; then
        "${asRoot[@]}" "${apt[@]}" update
        "${asRoot[@]}" "${apt[@]}" install -y "$@"
    fi
}
if [ ${#missing[@]} -gt 0 ]; then
    apt_install --no-install-recommends "${missing[@]}"
fi
if [ ${#missingWithRecommends[@]} -gt 0 ]; then
    apt_install "${missingWithRecommends[@]}"
fi

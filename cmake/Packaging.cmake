# The packages CPack makes from the install rules of cmake/Install.cmake: a Debian package on
# Linux and a zip of the program folder for Windows.
#
#   Linux:   cmake -B build -DCMAKE_INSTALL_PREFIX=/usr -DCALENDAR_DIALS_SETTINGS_DIR=/etc/calendar-dials
#            cmake --build build && (cd build && cpack)
#   Windows: cmake --preset windows && cmake --build --preset windows && (cd build-windows && cpack)
#
# scripts/ci-package.sh builds and checks both.

set(CPACK_PACKAGE_NAME calendar-dials)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Calendar Dials")
set(CALENDAR_DIALS_MAINTAINER "Calendar Dials maintainers <maintainers@users.noreply.c-seed-47218ac0.example>"
    CACHE STRING "The Maintainer of the packages: a name and an address that reaches them")
set(CPACK_PACKAGE_CONTACT "${CALENDAR_DIALS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Stamps a month, day and weekday calendar onto the desktop wallpaper")
# Lines of at most 80 characters, as Debian's tools show the description.
set(CPACK_PACKAGE_DESCRIPTION
    "Calendar Dials draws three small analog dials, for the month, the day of the\nmonth and the day of the week, onto the picture that the desktop shows, at\nevery login and again after midnight. It rewrites the wallpaper file itself,\nwhich must be a BMP file; calendar-dials-setup checks the setup and makes a\nBMP copy of a picture in another format.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME calendar-dials-${PROJECT_VERSION}-windows-x64)
    # The zip holds one folder, the program folder, which the user puts where they like.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    # The installer package beside it, the way most Windows users and every fleet install.
    include(cmake/WindowsInstaller.cmake)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    # The install rules write to /etc as well as below the prefix; installing through DESTDIR
    # keeps both in the package, and tells the install script that it is packaging.
    set(CPACK_SET_DESTDIR ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://calendar-dials.invalid/")
    # Depends comes from the libraries the executable links, as dpkg-shlibdeps finds them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The GNOME backend reads its setting through these schemas; the setup reads WebP, HEIF,
    # AVIF and SVG pictures through these loaders of gdk-pixbuf.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
        "gsettings-desktop-schemas, webp-pixbuf-loader, heif-gdk-pixbuf, libavif-gdk-pixbuf, librsvg2-common")

    # Files in /etc are configuration: dpkg keeps a user's changes to them across upgrades.
    set(conffiles "/etc/xdg/autostart/calendar-dials.desktop\n/etc/xdg/autostart/calendar-dials-notice.desktop\n")
    if(CALENDAR_DIALS_SETTINGS_DIR)
        foreach(companion IN LISTS CALENDAR_DIALS_COMPANIONS)
            get_filename_component(name ${companion} NAME)
            string(APPEND conffiles "${CALENDAR_DIALS_SETTINGS_DIR}/${name}\n")
        endforeach()
    endif()
    file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "${conffiles}")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
        ${PROJECT_BINARY_DIR}/debian/conffiles
        ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
        ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
        ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    include(${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake)
endif()

include(CPack)

# What `cmake --install` lays out: the program folder, which holds the executable with its
# placement file and dial pictures beside it, as the program expects, and the dial sets to
# choose from; on Linux also a link on the PATH, the autostart entry and the systemd user units
# that run the program at every login and again after midnight.
#
# Linux, for a prefix P:
#   P/lib/calendar-dials/                 the program folder
#   P/lib/calendar-dials/dial-sets/NAME/  the dial sets (light, dark and the two of each other
#                                         language, light-de, dark-de...): the BMP pictures,
#                                         and the same with their transparency as PNG files for
#                                         calendar-dials-setup
#   P/bin/calendar-dials                  a link to the executable; the program finds its
#                                         folder through /proc/self/exe, which names the
#                                         link's target
#   P/bin/calendar-dials-setup            the same for the setup command, which lies beside
#                                         the program
#   P/bin/calendar-dials-settings         the same for the settings window
#   P/share/applications/, P/share/icons/hicolor/scalable/apps/, P/share/metainfo/
#                                         the settings window's menu entry, its icon and its
#                                         AppStream description
#   P/share/man/man1/                     the manual pages of both commands
#   P/etc/xdg/autostart/ (/etc/xdg/autostart/ when P is /usr)   the autostart entry
#   P/share/systemd/user/ (P/lib/systemd/user/ when P is /usr)   the service and its timer
# An install into the user's own home (a prefix such as ~/.local) also puts the autostart
# entry into the user's autostart folder; see cmake/install_session_files.cmake.
#
# Windows: the prefix is the program folder itself, with the settings beside the program and a
# short how-to. The dial sets there are those of every language, as on Linux, each picture as
# the program copies it and with its transparency, which the settings lay onto the wallpaper;
# the settings choose among them by the user's display language. The settings' catalogues of
# messages lie in locale/LANG/LC_MESSAGES/ (cmake/Translations.cmake). The zip holds what the
# installer package holds.
#
# CALENDAR_DIALS_DIAL_SETS, the sets of every language, is read from data/dials/languages.txt
# by the top-level CMakeLists.txt.

if(WIN32)
    install(TARGETS calendar-dials calendar-dials-settings RUNTIME DESTINATION .)
    install(FILES ${CALENDAR_DIALS_COMPANIONS} DESTINATION .)
    foreach(set IN LISTS CALENDAR_DIALS_DIAL_SETS)
        install(DIRECTORY data/dials/${set}/ DESTINATION dial-sets/${set}
                FILES_MATCHING PATTERN "*.bmp" PATTERN "*.png")
    endforeach()
    # Notepad and every Windows editor read a text with CR LF line ends.
    file(READ packaging/windows/HOW-TO.txt howTo)
    string(REPLACE "\n" "\r\n" howTo "${howTo}")
    file(WRITE ${PROJECT_BINARY_DIR}/HOW-TO.txt "${howTo}")
    install(FILES ${PROJECT_BINARY_DIR}/HOW-TO.txt DESTINATION .)
    return()
endif()

set(CALENDAR_DIALS_PROGRAM_DIR lib/calendar-dials)
set(CALENDAR_DIALS_SETTINGS_DIR "" CACHE PATH
    "An absolute folder for the placement file and the default dial pictures, such as /etc/calendar-dials for a package that keeps them as configuration; the program folder then links to them. Empty: they lie in the program folder itself.")

install(TARGETS calendar-dials calendar-dials-setup calendar-dials-settings
        RUNTIME DESTINATION ${CALENDAR_DIALS_PROGRAM_DIR})
# The manual pages, compressed as Debian has them.
foreach(page IN ITEMS calendar-dials.1 calendar-dials-setup.1 calendar-dials-settings.1)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
    execute_process(COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/man/${page}
                    OUTPUT_FILE ${PROJECT_BINARY_DIR}/man/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page})
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION share/man/man1)
endforeach()
# The encoders beyond BMP and the desktops' backends that need libraries of their own, which the
# program loads from its own folder when it needs them.
install(TARGETS calendar-dials-encoders ${CALENDAR_DIALS_DESKTOP_MODULES}
        LIBRARY DESTINATION ${CALENDAR_DIALS_PROGRAM_DIR})
if(CALENDAR_DIALS_SETTINGS_DIR)
    install(FILES ${CALENDAR_DIALS_COMPANIONS} DESTINATION ${CALENDAR_DIALS_SETTINGS_DIR})
else()
    install(FILES ${CALENDAR_DIALS_COMPANIONS} DESTINATION ${CALENDAR_DIALS_PROGRAM_DIR})
endif()
foreach(set IN LISTS CALENDAR_DIALS_DIAL_SETS)
    install(DIRECTORY data/dials/${set}/ DESTINATION ${CALENDAR_DIALS_PROGRAM_DIR}/dial-sets/${set}
            FILES_MATCHING PATTERN "*.bmp" PATTERN "*.png")
endforeach()

# The settings window in the applications menu.
set(CALENDAR_DIALS_APP_ID io.github.calendar_dials.Settings)
install(FILES packaging/linux/${CALENDAR_DIALS_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES packaging/linux/${CALENDAR_DIALS_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The rest depends on the prefix given at install time, so it is worked out then.
set(companionNames)
foreach(companion IN LISTS CALENDAR_DIALS_COMPANIONS)
    get_filename_component(name ${companion} NAME)
    list(APPEND companionNames ${name})
endforeach()
install(CODE "
set(CALENDAR_DIALS_PACKAGING_SOURCE \"${PROJECT_SOURCE_DIR}/packaging/linux\")
set(CALENDAR_DIALS_STAGING_DIR \"${PROJECT_BINARY_DIR}/install-staging\")
set(CALENDAR_DIALS_PROGRAM_DIR \"${CALENDAR_DIALS_PROGRAM_DIR}\")
set(CALENDAR_DIALS_APP_ID \"${CALENDAR_DIALS_APP_ID}\")
set(CALENDAR_DIALS_SETTINGS_DIR \"${CALENDAR_DIALS_SETTINGS_DIR}\")
set(CALENDAR_DIALS_COMPANION_NAMES \"${companionNames}\")
")
install(SCRIPT cmake/install_session_files.cmake)

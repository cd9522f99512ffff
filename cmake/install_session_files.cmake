# Runs at install time, when the prefix is known: `cmake --install --prefix P` may name another
# one than the build was configured with, and every file made here names the installed
# executable by its full path.
#
# Makes the link in bin/, the links from the program folder to a settings folder (when there
# is one), the autostart entry and the systemd user units, and installs them. For an install
# into the user's home it then also puts the autostart entry where the user's session looks
# for it; everything it installs is listed in install_manifest.txt like any other file.

set(prefix "${CMAKE_INSTALL_PREFIX}")
# file(INSTALL) puts DESTDIR in front of every destination itself; it is looked at here only
# to tell packaging from an install that is meant to be used in place.
set(destdir "$ENV{DESTDIR}")
set(stage "${CALENDAR_DIALS_STAGING_DIR}")
set(programDir "${prefix}/${CALENDAR_DIALS_PROGRAM_DIR}")
set(executable "${prefix}/bin/calendar-dials")

# A package for the system's own prefix keeps configuration in /etc and user units in
# /usr/lib/systemd/user. Every other prefix keeps both inside itself; systemd's user manager
# looks in P/share/systemd/user for P = ~/.local (as XDG_DATA_HOME) and for the prefixes on
# XDG_DATA_DIRS, /usr/local among them.
if(prefix STREQUAL "/usr")
    set(configDir "/etc")
    set(unitDir "${prefix}/lib/systemd/user")
else()
    set(configDir "${prefix}/etc")
    set(unitDir "${prefix}/share/systemd/user")
endif()
set(autostartDir "${configDir}/xdg/autostart")

# The Exec key of a desktop entry: an argument with a reserved character is quoted, and
# within the quotes ", `, $ and \ take a backslash; the key's value then doubles every
# backslash, and a percent sign, the start of a field code, is doubled.
function(DesktopExec path outVariable)
    if(path MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
        set(quoted "${path}")
    else()
        string(REPLACE "\\" "\\\\\\\\" quoted "${path}")
        string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
        string(REPLACE "`" "\\\\`" quoted "${quoted}")
        string(REPLACE "$" "\\\\$" quoted "${quoted}")
        set(quoted "\"${quoted}\"")
    endif()
    string(REPLACE "%" "%%" quoted "${quoted}")
    set(${outVariable} "${quoted}" PARENT_SCOPE)
endfunction()

# A desktop entry's plain string value: only the backslash is special.
function(DesktopString text outVariable)
    string(REPLACE "\\" "\\\\" escaped "${text}")
    set(${outVariable} "${escaped}" PARENT_SCOPE)
endfunction()

# ExecStart of a systemd unit: quoted when it holds white space or a quote, with C escapes
# inside the quotes; % is doubled, since systemd expands the sequences that begin with it. A $
# stays as it is: variables are expanded in the arguments, not in the program's path.
function(UnitExec path outVariable)
    string(REPLACE "%" "%%" quoted "${path}")
    if(NOT quoted MATCHES "^[^ \t\"'\\\\;]+$")
        string(REPLACE "\\" "\\\\" quoted "${quoted}")
        string(REPLACE "\"" "\\\"" quoted "${quoted}")
        set(quoted "\"${quoted}\"")
    endif()
    set(${outVariable} "${quoted}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/bin" "${stage}/program" "${stage}/autostart" "${stage}/units"
                    "${stage}/applications")

foreach(command IN ITEMS calendar-dials calendar-dials-setup calendar-dials-settings)
    file(CREATE_LINK "../${CALENDAR_DIALS_PROGRAM_DIR}/${command}" "${stage}/bin/${command}" SYMBOLIC)
    file(INSTALL "${stage}/bin/${command}" DESTINATION "${prefix}/bin")
endforeach()

if(CALENDAR_DIALS_SETTINGS_DIR)
    foreach(name IN LISTS CALENDAR_DIALS_COMPANION_NAMES)
        file(CREATE_LINK "${CALENDAR_DIALS_SETTINGS_DIR}/${name}" "${stage}/program/${name}" SYMBOLIC)
        file(INSTALL "${stage}/program/${name}" DESTINATION "${programDir}")
    endforeach()
endif()

# At login the entry first hands the systemd user manager what the midnight run's apply step
# needs from the session, which many sessions do not hand it: the X display and its
# authority, the Wayland and sway sockets, the session bus, and the names by which the program
# knows which desktop runs. A name that this session does not set is cleared there, so that
# none is left over from another session. The program's path reaches the script as its $0,
# never as a part of its text; without a user manager the program runs all the same.
set(sessionNames "DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS XAUTHORITY XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION")
set(systemctl "systemctl --user")
set(loginScript "${systemctl} unset-environment ${sessionNames} >/dev/null 2>&1; ${systemctl} import-environment ${sessionNames} >/dev/null 2>&1; exec \"$0\"")
DesktopExec("${loginScript}" quotedScript)
DesktopExec("${executable}" quotedExecutable)
set(CALENDAR_DIALS_DESKTOP_EXEC "/bin/sh -c ${quotedScript} ${quotedExecutable}")
DesktopString("${executable}" CALENDAR_DIALS_TRY_EXEC)
UnitExec("${executable}" CALENDAR_DIALS_UNIT_EXEC)
configure_file("${CALENDAR_DIALS_PACKAGING_SOURCE}/calendar-dials.desktop.in"
               "${stage}/autostart/calendar-dials.desktop" @ONLY)
configure_file("${CALENDAR_DIALS_PACKAGING_SOURCE}/calendar-dials.service.in"
               "${stage}/units/calendar-dials.service" @ONLY)
file(INSTALL "${stage}/autostart/calendar-dials.desktop" DESTINATION "${autostartDir}")
# The settings window's menu entry names its link in bin/ by its full path, as the autostart
# entry names the program.
DesktopExec("${prefix}/bin/calendar-dials-settings" CALENDAR_DIALS_SETTINGS_EXEC)
DesktopString("${prefix}/bin/calendar-dials-settings" CALENDAR_DIALS_SETTINGS_TRY_EXEC)
configure_file("${CALENDAR_DIALS_PACKAGING_SOURCE}/${CALENDAR_DIALS_APP_ID}.desktop.in"
               "${stage}/applications/${CALENDAR_DIALS_APP_ID}.desktop" @ONLY)
file(INSTALL "${stage}/applications/${CALENDAR_DIALS_APP_ID}.desktop" DESTINATION "${prefix}/share/applications")
# At login, the check again, quietly: a notification for a problem not told before.
configure_file("${CALENDAR_DIALS_PACKAGING_SOURCE}/calendar-dials-notice.desktop.in"
               "${stage}/autostart/calendar-dials-notice.desktop" @ONLY)
file(INSTALL "${stage}/autostart/calendar-dials-notice.desktop" DESTINATION "${autostartDir}")
file(INSTALL "${stage}/units/calendar-dials.service"
             "${CALENDAR_DIALS_PACKAGING_SOURCE}/calendar-dials.timer"
     DESTINATION "${unitDir}")

# An install into the user's own home: the session reads autostart entries from the user's
# configuration folder, not from the prefix, so the entry goes there too. Packaging (which
# installs into a staging folder) and installs elsewhere leave the user's folders alone.
set(home "$ENV{HOME}")
if(destdir STREQUAL "" AND NOT home STREQUAL "" AND NOT prefix MATCHES "/_CPack_Packages/")
    file(REAL_PATH "${home}" realHome)
    file(REAL_PATH "${prefix}" realPrefix)
    string(FIND "${realPrefix}/" "${realHome}/" homeAt)
    if(homeAt EQUAL 0)
        set(userConfig "$ENV{XDG_CONFIG_HOME}")
        if(userConfig STREQUAL "")
            set(userConfig "${home}/.config")
        endif()
        file(INSTALL "${stage}/autostart/calendar-dials.desktop" "${stage}/autostart/calendar-dials-notice.desktop"
             DESTINATION "${userConfig}/autostart")
        message(STATUS "Calendar Dials runs at your next login. To run it again after every midnight:\n"
                       "   systemctl --user daemon-reload && systemctl --user enable --now calendar-dials.timer")
    elseif(NOT configDir STREQUAL "/etc")
        message(STATUS "The autostart entry is in ${autostartDir}, where sessions do not look. "
                       "To run Calendar Dials at every login and after every midnight, for all users:\n"
                       "   sudo ln -s ${autostartDir}/calendar-dials.desktop ${autostartDir}/calendar-dials-notice.desktop /etc/xdg/autostart/\n"
                       "   sudo systemctl --global enable calendar-dials.timer")
    endif()
endif()

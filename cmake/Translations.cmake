# The catalogues of the messages of calendar-dials-setup and calendar-dials-settings: each
# language of po/LINGUAS compiled from po/LANG.po with msgfmt (which checks it as it compiles)
# into the build tree's locale/LANG/LC_MESSAGES/calendar-dials.mo, beside the program, where the
# uninstalled setup and window find them, and installed into P/share/locale/LANG/LC_MESSAGES/, where the desktop's
# catalogues lie. The setup finds the installed ones from its program folder, by the path that
# this file works out from the install's layout. On Windows, where the setup reads them itself
# (setup/message_catalogue.cpp), they are installed as the build tree has them, in
# locale/LANG/LC_MESSAGES/ of the program folder, and so go into the zip and the MSI.
#
# tests/translations_test.py checks each catalogue against the texts that the sources mark.

find_program(CALENDAR_DIALS_MSGFMT msgfmt REQUIRED)
set(CALENDAR_DIALS_MESSAGE_DOMAIN calendar-dials)

file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS linguasLines)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/LINGUAS)
set(CALENDAR_DIALS_LINGUAS)
foreach(line IN LISTS linguasLines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(REGEX MATCHALL "[^ \t]+" languages "${line}")
    list(APPEND CALENDAR_DIALS_LINGUAS ${languages})
endforeach()

set(catalogues)
foreach(language IN LISTS CALENDAR_DIALS_LINGUAS)
    set(folder ${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES)
    set(catalogue ${folder}/${CALENDAR_DIALS_MESSAGE_DOMAIN}.mo)
    add_custom_command(OUTPUT ${catalogue}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CALENDAR_DIALS_MSGFMT} --check -o ${catalogue} ${PROJECT_SOURCE_DIR}/po/${language}.po
        DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
        COMMENT "Compiling the ${language} messages"
        VERBATIM)
    list(APPEND catalogues ${catalogue})
    if(WIN32)
        install(FILES ${catalogue} DESTINATION locale/${language}/LC_MESSAGES)
    else()
        install(FILES ${catalogue} DESTINATION share/locale/${language}/LC_MESSAGES)
    endif()
endforeach()
add_custom_target(calendar-dials-translations ALL DEPENDS ${catalogues})
if(WIN32)
    add_dependencies(calendar-dials-settings calendar-dials-translations)
    return()
endif()
add_dependencies(calendar-dials-setup calendar-dials-translations)

# From the installed program folder to the installed catalogues.
file(RELATIVE_PATH localeFromProgram /${CALENDAR_DIALS_PROGRAM_DIR} /share/locale)
target_compile_definitions(calendar_dials_setup PRIVATE
    CALENDAR_DIALS_LOCALE_FROM_PROGRAM="${localeFromProgram}")

# What Debian asks of every package in /usr/share/doc/calendar-dials: the machine-readable
# copyright file and the changelog, compressed, as a native package has it. Part of the Debian
# package only; see docs/packaging.md.
set(docDir ${PROJECT_BINARY_DIR}/debian/doc)
file(MAKE_DIRECTORY ${docDir})
execute_process(COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
                OUTPUT_FILE ${docDir}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${docDir}/changelog.gz
        DESTINATION share/doc/calendar-dials)

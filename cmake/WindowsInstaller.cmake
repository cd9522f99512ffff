# The Windows Installer package: the program folder of the install rules, with the helper that
# registers the midnight task, packed by wixl (msitools) from packaging/windows/calendar-dials.wxs.
#
#   cmake --build build-windows --target msi    gives build-windows/calendar-dials-VERSION-windows-x64.msi
#
# scripts/ci-package.sh builds it and checks it under Wine.

add_executable(calendar-dials-task WIN32 packaging/windows/midnight_task_win32.cpp)
target_compile_definitions(calendar-dials-task PRIVATE UNICODE _UNICODE)
target_link_options(calendar-dials-task PRIVATE -municode)
target_link_libraries(calendar-dials-task PRIVATE taskschd ole32 oleaut32 shell32)
install(TARGETS calendar-dials-task RUNTIME DESTINATION .)

find_program(CALENDAR_DIALS_WIXL wixl)
find_program(CALENDAR_DIALS_MSIBUILD msibuild)
find_program(CALENDAR_DIALS_WIXL_HEAT wixl-heat)
if(NOT CALENDAR_DIALS_WIXL OR NOT CALENDAR_DIALS_MSIBUILD OR NOT CALENDAR_DIALS_WIXL_HEAT)
    return()
endif()

set(msi ${PROJECT_BINARY_DIR}/calendar-dials-${PROJECT_VERSION}-windows-x64.msi)
set(stage ${PROJECT_BINARY_DIR}/msi-stage)
set(wxs ${PROJECT_SOURCE_DIR}/packaging/windows/calendar-dials.wxs)
add_custom_command(
    OUTPUT ${msi}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${stage} --strip
    COMMAND ${CMAKE_COMMAND} -D VERSION=${PROJECT_VERSION} -D PROGRAM_FOLDER=${stage}
            -D WXS=${wxs} -D OUTPUT=${msi} -D WIXL=${CALENDAR_DIALS_WIXL}
            -D MSIBUILD=${CALENDAR_DIALS_MSIBUILD} -D WIXL_HEAT=${CALENDAR_DIALS_WIXL_HEAT} -P ${PROJECT_SOURCE_DIR}/cmake/pack_msi.cmake
    DEPENDS calendar-dials calendar-dials-settings calendar-dials-task calendar-dials-translations ${wxs} ${PROJECT_SOURCE_DIR}/cmake/pack_msi.cmake
            ${CALENDAR_DIALS_COMPANIONS}
    COMMENT "Packing calendar-dials-${PROJECT_VERSION}-windows-x64.msi"
    VERBATIM)
add_custom_target(msi DEPENDS ${msi})

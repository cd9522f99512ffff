# Cross-builds the Windows x64 executable with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CALENDAR_DIALS_MINGW_PREFIX x86_64-w64-mingw32)
# The compilers of the POSIX thread model: GoogleTest, which the unit tests are built with, needs
# std::mutex, which GCC 12's Win32 thread model lacks. The executable is linked statically, so
# it still runs alone.
set(CMAKE_C_COMPILER ${CALENDAR_DIALS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CALENDAR_DIALS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CALENDAR_DIALS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CALENDAR_DIALS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The executable must run alone on a machine that has none of the toolchain's run-time DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run the built programs under Wine.
find_program(CALENDAR_DIALS_WINE NAMES wine wine64)
if(CALENDAR_DIALS_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CALENDAR_DIALS_WINE})
endif()

# What the two Windows cross builds share, included by cmake/mingw-w64-x86_64.cmake and
# cmake/mingw-w64-i686.cmake after they set VANTREL_MINGW_TRIPLET (the compilers' prefix, such
# as x86_64-w64-mingw32) and VANTREL_MINGW_PROCESSOR (CMAKE_SYSTEM_PROCESSOR's value).
#
# The posix thread model, not win32: with GCC 12, only the posix variant's libstdc++ has
# std::thread, std::mutex and the rest of <thread>, which the tests use to own a lock on one
# thread while another waits; winpthreads, which it needs, is linked in statically below. It
# is also the variant that scripts/setup installs.
if(NOT VANTREL_MINGW_TRIPLET OR NOT VANTREL_MINGW_PROCESSOR)
  message(FATAL_ERROR "include ${CMAKE_CURRENT_LIST_FILE} from a toolchain file that sets "
                      "VANTREL_MINGW_TRIPLET and VANTREL_MINGW_PROCESSOR")
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VANTREL_MINGW_PROCESSOR})

find_program(CMAKE_CXX_COMPILER NAMES ${VANTREL_MINGW_TRIPLET}-g++-posix REQUIRED)
# The project itself is C++ only; the GoogleTest sources also enable C.
find_program(CMAKE_C_COMPILER NAMES ${VANTREL_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VANTREL_MINGW_TRIPLET}-windres)

# Libraries and headers come from the target's root only; programs run at build time come from
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VANTREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so that every .exe runs by itself, under Wine or
# on a Windows machine, with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every program the tests start (add_test, gtest_discover_tests, scripts given the emulator)
# runs under Wine, in a private prefix inside this build tree, through cmake/wine-run.sh, which
# starts each program with the loader of its width: the launcher of either build tree runs
# programs of both widths. The emulator is a launcher of one line, written here, that names the
# prefix: one program without arguments, which a script can take as it is.
set(VANTREL_WINE_LAUNCHER ${CMAKE_BINARY_DIR}/wine-run)
string(CONCAT launcher "#!/bin/sh\n"
       "exec '${CMAKE_CURRENT_LIST_DIR}/wine-run.sh' '${CMAKE_BINARY_DIR}/wineprefix' \"$@\"\n")
file(WRITE ${VANTREL_WINE_LAUNCHER} ${launcher})
file(CHMOD ${VANTREL_WINE_LAUNCHER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_WINE_LAUNCHER})

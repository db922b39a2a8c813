# Cross build for 32-bit Windows with Debian's mingw-w64, tests run under Wine (32-bit programs
# need the wine32 package beside wine64).
set(VANTREL_MINGW_TRIPLET i686-w64-mingw32)
set(VANTREL_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

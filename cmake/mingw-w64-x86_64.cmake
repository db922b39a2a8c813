# Cross build for 64-bit Windows with Debian's mingw-w64, tests run under Wine.
set(VANTREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(VANTREL_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

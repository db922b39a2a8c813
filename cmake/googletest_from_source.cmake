# GoogleTest and GoogleMock for a cross build, compiled from Debian's sources (package
# googletest) inside this build tree: there is no prebuilt GoogleTest for the target. Provides
# the same targets as find_package(GTest): GTest::gtest, GTest::gtest_main, and GTest::gmock,
# GTest::gmock_main.
include_guard(GLOBAL)

set(VANTREL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, compiled for the target of a cross build")
if(NOT EXISTS ${VANTREL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${VANTREL_GOOGLETEST_SOURCE_DIR}: install the "
                      "Debian package googletest, or set VANTREL_GOOGLETEST_SOURCE_DIR")
endif()

# Read by GoogleTest's top-level list, which honours normal variables for its options.
set(BUILD_GMOCK ON)
set(INSTALL_GTEST OFF)

# EXCLUDE_FROM_ALL: only what a test program links gets built. SYSTEM: GoogleTest's headers do
# not take part in our warnings, and its sources are built with its own flags, not ours.
add_subdirectory(${VANTREL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)

foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()

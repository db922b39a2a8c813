# The installed library, built against as a user would, with this build's compiler; in a cross
# build with its toolchain, the program run under Wine.
set(library_user_flags "")
set(library_cross "")
if(VANTREL_SANITIZE)
  set(library_user_flags "-fsanitize=address,undefined")
endif()
if(CMAKE_CROSSCOMPILING)
  set(library_user_flags "-static")
  set(library_cross ${CMAKE_TOOLCHAIN_FILE} ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
add_test(NAME library.installed-package
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/installed_package.sh ${PROJECT_BINARY_DIR}
                 ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/installed-package-test
                 ${CMAKE_CXX_COMPILER} "${library_user_flags}" ${library_cross})
# It installs what the build made, so the library must be built first, as `cmake --build` does.
set_tests_properties(library.installed-package PROPERTIES TIMEOUT 180)
if(CMAKE_CROSSCOMPILING)
  set_tests_properties(library.installed-package PROPERTIES FIXTURES_REQUIRED wine_server)
endif()

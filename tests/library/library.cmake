# The installed library, built against as a user would: natively only, as the cross builds'
# programs could not run the check's compiler.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME library.installed-package
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/installed_package.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/installed-package-test
                   ${CMAKE_CXX_COMPILER})
  # It installs what the build made: the library must be built first, as `cmake --build` does.
  set_tests_properties(library.installed-package PROPERTIES TIMEOUT 120)
endif()

# The installed library, built against as a user would: natively only, as the cross builds'
# programs could not run the check's compiler.
if(NOT CMAKE_CROSSCOMPILING)
  set(library_user_flags "")
  if(VANTREL_SANITIZE)
    set(library_user_flags "-fsanitize=address,undefined")
  endif()
  add_test(NAME library.installed-package
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/installed_package.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/installed-package-test
                   ${CMAKE_CXX_COMPILER} "${library_user_flags}")
  # It installs what the build made: the library must be built first, as `cmake --build` does.
  set_tests_properties(library.installed-package PROPERTIES TIMEOUT 120)
endif()

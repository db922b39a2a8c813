# The examples as a user meets them: this build tree installed into a prefix of its own, the
# C++ example configured and built against that installation with find_package(vantrel) (and
# once more with pkg-config), then both examples answering the stand-in player's movie through
# the installed programs. Linux only: the examples' handler is a Python script, and the
# installed package is the Linux one.
if(NOT CMAKE_CROSSCOMPILING AND TARGET vantrel-connect)
  # A sanitized tree's static library needs its runtimes in the program that links it.
  set(example_flags)
  if(VANTREL_SANITIZE)
    set(example_flags "-fsanitize=address,undefined")
  endif()
  add_test(NAME examples
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/examples.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(examples PROPERTIES
    ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER};EXAMPLE_FLAGS=${example_flags};CMAKE=${CMAKE_COMMAND}"
    ${vantrel_objects_lock}
    LABELS end_to_end
    SKIP_RETURN_CODE 77
    TIMEOUT 300)
endif()

# The sources against the README's layout table: every #include is one that the table allows
# (scripts/check-includes, which reads the table from the README), and the check itself refuses
# what it should, on trees of its own. Source checks: for native builds only, once.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME layout.includes
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-includes ${PROJECT_SOURCE_DIR})
  add_test(NAME layout.check_includes_refuses
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_includes_test.sh
                   ${PROJECT_SOURCE_DIR}/scripts/check-includes)
  set_tests_properties(layout.includes layout.check_includes_refuses PROPERTIES LABELS layout)
endif()

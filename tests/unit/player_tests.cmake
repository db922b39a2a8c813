# The stand-in player's own logic and the participants' shared code, on segment images and the
# host double: no kernel objects, safe in parallel.
add_executable(player_tests ${CMAKE_CURRENT_LIST_DIR}/player_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_report_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_dump_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_test.cpp)
target_link_libraries(player_tests PRIVATE vantrel_player_core vantrel_bridge
                      vantrel_test_support GTest::gtest_main vantrel_warnings)
gtest_discover_tests(player_tests DISCOVERY_TIMEOUT 60)

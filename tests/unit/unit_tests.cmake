# Fast tests over segment images and the host double: no kernel objects, safe in parallel.
add_executable(channel_tests
  ${CMAKE_CURRENT_LIST_DIR}/channel_view_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/short_string_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cycle_output_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dump_bytes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listener_registry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_slot_test.cpp)
target_link_libraries(channel_tests PRIVATE vantrel_test_support GTest::gtest_main vantrel_warnings)
gtest_discover_tests(channel_tests DISCOVERY_TIMEOUT 60)

add_executable(cycle_tests
  ${CMAKE_CURRENT_LIST_DIR}/poll_cycle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_test.cpp)
target_link_libraries(cycle_tests PRIVATE vantrel_bridge vantrel_test_support GTest::gtest_main
                      vantrel_warnings)
gtest_discover_tests(cycle_tests DISCOVERY_TIMEOUT 60)

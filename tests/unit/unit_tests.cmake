# Fast tests over segment images and the host double: no kernel objects, safe in parallel.
add_executable(channel_tests
  ${CMAKE_CURRENT_LIST_DIR}/channel_view_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/short_string_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cycle_output_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dump_bytes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_walk_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listener_registry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slot_decoder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_slot_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_writer_test.cpp)
target_link_libraries(channel_tests PRIVATE vantrel_test_support GTest::gtest_main vantrel_warnings)
gtest_discover_tests(channel_tests DISCOVERY_TIMEOUT 60)

add_executable(cycle_tests
  ${CMAKE_CURRENT_LIST_DIR}/poll_cycle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_test.cpp)
target_link_libraries(cycle_tests PRIVATE vantrel_bridge vantrel_test_support GTest::gtest_main
                      vantrel_warnings)
gtest_discover_tests(cycle_tests DISCOVERY_TIMEOUT 60)

# What the bridge makes of its command line, and its usage.
add_executable(bridge_usage_tests ${CMAKE_CURRENT_LIST_DIR}/bridge_usage_test.cpp)
target_link_libraries(bridge_usage_tests PRIVATE vantrel_bridge_usage GTest::gtest_main
                      vantrel_warnings)
gtest_discover_tests(bridge_usage_tests DISCOVERY_TIMEOUT 60)

# The README's exit-status table against platform/exit_status.h, both read from the source tree.
add_executable(exit_status_tests ${CMAKE_CURRENT_LIST_DIR}/exit_status_test.cpp)
target_compile_definitions(exit_status_tests PRIVATE VANTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(exit_status_tests PRIVATE vantrel_bridge GTest::gtest_main vantrel_warnings)
gtest_discover_tests(exit_status_tests DISCOVERY_TIMEOUT 60)

# The table of constants in docs/channel.md against the built values, read from the source tree.
add_executable(channel_constants_tests ${CMAKE_CURRENT_LIST_DIR}/channel_constants_test.cpp)
target_compile_definitions(channel_constants_tests PRIVATE
                           VANTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(channel_constants_tests PRIVATE vantrel_channel GTest::gtest_main
                      vantrel_warnings)
gtest_discover_tests(channel_constants_tests DISCOVERY_TIMEOUT 60)

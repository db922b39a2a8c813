# The Linux host objects and the player's making of them, on real shared memory and real robust
# mutexes. Every one of these tests uses the player's fixed global object names, so none may run
# beside another test that does in the same /dev/shm (support/private_shm.cmake).
# Some of them raise SIGINT, so they start from its default disposition too: the main of both
# programs here, compiled once.
add_library(default_signals_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/default_signals_main.cpp)
target_link_libraries(default_signals_main PRIVATE GTest::gtest vantrel_warnings)
add_executable(host_posix_tests ${CMAKE_CURRENT_LIST_DIR}/host_posix_test.cpp
               $<TARGET_OBJECTS:default_signals_main>)
target_link_libraries(host_posix_tests PRIVATE vantrel_platform vantrel_participant GTest::gtest
                      vantrel_warnings)
gtest_discover_tests(host_posix_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES ${vantrel_objects_lock})

# The requests to end, the signal state found at start, the standard streams' writers and
# job-control stops: real signals, from the default dispositions on (default_signals_main.cpp).
add_executable(signal_posix_tests
  ${CMAKE_CURRENT_LIST_DIR}/stop_request_posix_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signal_state_posix_test.cpp
  $<TARGET_OBJECTS:default_signals_main>)
target_link_libraries(signal_posix_tests PRIVATE vantrel_platform vantrel_participant GTest::gtest
                      vantrel_warnings)
gtest_discover_tests(signal_posix_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES ${vantrel_objects_lock})

# The library's opt-in stop signals, from the default dispositions on.
add_executable(stop_signals_posix_tests
  ${CMAKE_CURRENT_LIST_DIR}/default_signals_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop_signals_posix_test.cpp)
target_link_libraries(stop_signals_posix_tests PRIVATE vantrel_endpoint_core GTest::gtest
                      vantrel_warnings)
gtest_discover_tests(stop_signals_posix_tests DISCOVERY_TIMEOUT 60)

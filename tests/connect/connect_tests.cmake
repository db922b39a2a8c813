# vantrel-connect: its JSON Lines, its options and the Windows command line as plain code; the
# handler process on the platform's own processes (under Wine for the Windows builds, with a
# handler built for Windows); and, once the command is built, the command end to end against
# the stand-in player.
add_executable(echo_handler ${CMAKE_CURRENT_LIST_DIR}/echo_handler.cpp)
target_link_libraries(echo_handler PRIVATE vantrel_json vantrel_warnings)

set(connect_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/json_lines_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options_and_quoting_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handler_process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handler_silence_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_lines_test.cpp)
if(WIN32)
  list(APPEND connect_test_sources ${CMAKE_CURRENT_LIST_DIR}/command_line_win32_test.cpp)
endif()
add_executable(connect_tests ${connect_test_sources})
target_link_libraries(connect_tests PRIVATE vantrel_connect_core GTest::gtest_main vantrel_warnings)
target_compile_definitions(connect_tests PRIVATE ECHO_HANDLER="$<TARGET_FILE:echo_handler>")
add_dependencies(connect_tests echo_handler)
gtest_discover_tests(connect_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS connect)

include(${CMAKE_CURRENT_LIST_DIR}/connect_end_to_end.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/recording_tests.cmake)

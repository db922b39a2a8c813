# The Win32 host objects and the player's objects on Windows, against the real kernel objects
# (under Wine in the cross build).

# Its own main: the program doubles as the helper process that abandons a lock.
add_executable(host_win32_tests ${CMAKE_CURRENT_LIST_DIR}/host_win32_test.cpp)
target_link_libraries(host_win32_tests PRIVATE vantrel_platform vantrel_participant
                      vantrel_test_support GTest::gtest vantrel_warnings)

# Two discoveries of one program: the tests on the player's fixed names (and the bridge's mark,
# which every bridge of the end-to-end tests claims) must never overlap
# with anything else that uses them; the rest use names of their own and run in parallel
# (NO_PRETTY_VALUES: the cases keep their own names, without their parameters' bytes). Under
# Wine every test needs the fixture that runs the Wine server (cmake/wine.cmake); a required
# fixture that does not exist, on Windows itself, is ignored.
gtest_discover_tests(host_win32_tests
  TEST_FILTER "-Win32PlayerObjects.*:Win32BridgePresence.*"
  TEST_LIST host_win32_private_names_TESTS
  DISCOVERY_TIMEOUT 120
  NO_PRETTY_VALUES
  PROPERTIES FIXTURES_REQUIRED wine_server TIMEOUT 120)
gtest_discover_tests(host_win32_tests
  TEST_FILTER "Win32PlayerObjects.*:Win32BridgePresence.*"
  TEST_LIST host_win32_fixed_names_TESTS
  DISCOVERY_TIMEOUT 120
  PROPERTIES FIXTURES_REQUIRED wine_server ${vantrel_wine_objects} TIMEOUT 120)

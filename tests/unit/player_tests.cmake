# The stand-in player's own logic, on segment images and the host double: no kernel objects,
# safe in parallel. The player's library exists only once the platform's player objects do.
if(TARGET vantrel_player_core)
  add_executable(player_tests player_test.cpp)
  target_link_libraries(player_tests PRIVATE vantrel_player_core vantrel_bridge
                        vantrel_test_support GTest::gtest_main vantrel_warnings)
  gtest_discover_tests(player_tests DISCOVERY_TIMEOUT 60)
endif()

# Endpoints of the library on the platform's real kernel objects, which the tests make as the
# player does. They use the player's fixed names, so none may run beside another test that does
# in the same /dev/shm or Wine server.
add_executable(endpoint_objects_tests ${CMAKE_CURRENT_LIST_DIR}/endpoint_objects_test.cpp)
target_link_libraries(endpoint_objects_tests PRIVATE vantrel_endpoint_core vantrel_participant
                      GTest::gtest_main vantrel_warnings)
if(WIN32)
  gtest_discover_tests(endpoint_objects_tests DISCOVERY_TIMEOUT 120
    PROPERTIES FIXTURES_REQUIRED wine_server ${vantrel_wine_objects} TIMEOUT 120)
else()
  gtest_discover_tests(endpoint_objects_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ${vantrel_objects_lock})
endif()

# An endpoint against the stand-in player, started as a program of its own.
if(NOT WIN32)
  add_executable(endpoint_player_tests ${CMAKE_CURRENT_LIST_DIR}/endpoint_player_posix_test.cpp)
  target_compile_definitions(endpoint_player_tests PRIVATE
                             VANTREL_PLAYER="$<TARGET_FILE:vantrel-player>")
  target_link_libraries(endpoint_player_tests PRIVATE vantrel_endpoint_core GTest::gtest_main
                        vantrel_warnings)
  add_dependencies(endpoint_player_tests vantrel-player)
  gtest_discover_tests(endpoint_player_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ${vantrel_objects_lock} TIMEOUT 60)
endif()

# The stand-in player, vantrel-player. Its logic is a library of its own so that the unit tests
# can drive it on segment images; the program adds the commands and the platform's signals.
add_library(vantrel_player_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/round_trips.cpp
  ${CMAKE_CURRENT_LIST_DIR}/segment_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_edits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slot_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movie_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movie.cpp)
target_link_libraries(vantrel_player_core PUBLIC vantrel_channel PRIVATE vantrel_warnings)

if(WIN32)
  set(stop_signal_source ${CMAKE_CURRENT_LIST_DIR}/stop_signal_win32.cpp)
else()
  set(stop_signal_source ${CMAKE_CURRENT_LIST_DIR}/stop_signal_posix.cpp)
endif()

add_executable(vantrel-player
  ${CMAKE_CURRENT_LIST_DIR}/player_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_delivery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/announced_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movie_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dump_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fault_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_commands.cpp
  ${stop_signal_source})
target_link_libraries(vantrel-player PRIVATE vantrel_player_core vantrel_player_objects
                      vantrel_channel vantrel_host vantrel_warnings)

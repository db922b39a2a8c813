# vantrel-connect against the stand-in player, each its own process, on the real objects; one
# script for both builds (under Wine for the Windows ones, with the Windows echo_handler).
# Natively only: SIGTERM and SIGHUP (Wine has no such signals to hand on), a player replaced
# under its names (on Windows a named object lives while any handle does), the stalled reader's
# player figures (the stops with a stalled reader are timed on both), closed standard streams (a
# Windows program without them has no handles, not free numbers), the statuses of standard
# output's failures (SIGPIPE, /dev/full and the file-size limit are Linux's), and the threads'
# wakeups (counted from /proc).
set(connect_scenarios calls-both-ways json-lines shared-slot handler-dies stops stop-times run-ends
    second-endpoint bridge-beside-endpoint answers-stay-with-their-player dead-name player-kills
    player-reopens-lock unflushed-handler)
if(CMAKE_CROSSCOMPILING)
  # Ctrl-C's 0xC000013A and abort()'s 3 as Wine passes on their low byte.
  set(connect_environment "LAUNCHER=${CMAKE_CROSSCOMPILING_EMULATOR}" "START_DELAY=5"
      "INTERRUPT_STATUS=58" "ABORT_STATUS=3")
  set(connect_objects ${vantrel_wine_objects})
else()
  set(connect_environment)
  set(connect_objects ${vantrel_objects_lock})
  list(APPEND connect_scenarios stop-signals player-replaced stalled-reader streams-closed
       file-size-limit output-statuses idle-wakeups stalled-reader-dead-name reader-gone)
endif()
foreach(scenario IN LISTS connect_scenarios)
  add_test(NAME connect.${scenario}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/connect_scenarios.sh ${scenario})
  set_tests_properties(connect.${scenario} PROPERTIES
    ENVIRONMENT "CONNECT=$<TARGET_FILE:vantrel-connect>;BRIDGE=$<TARGET_FILE:vantrel>;HANDLER=$<TARGET_FILE:echo_handler>;PLAYER=$<TARGET_FILE:vantrel-player>;${connect_environment}"
    ${connect_objects}
    LABELS "end_to_end;connect"
    SKIP_RETURN_CODE 77
    TIMEOUT 120)
endforeach()

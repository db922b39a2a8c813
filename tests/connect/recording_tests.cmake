# Recording a conversation with vantrel-connect and replaying it with the stand-in's movie, end
# to end, natively and under Wine; the tree's own recordings, one made natively and one under
# Wine, replay on both.
set(recording_scenarios record-and-replay replay-kept replay-failures malformed-script
    recording-unwritable)
if(CMAKE_CROSSCOMPILING)
  set(recording_environment "LAUNCHER=${CMAKE_CROSSCOMPILING_EMULATOR}" "START_DELAY=5")
  set(recording_objects ${vantrel_wine_objects})
else()
  set(recording_environment)
  set(recording_objects ${vantrel_objects_lock})
  # A pipe whose reader never reads, of one page: Linux's.
  list(APPEND recording_scenarios recording-stalled)
endif()
foreach(scenario IN LISTS recording_scenarios)
  add_test(NAME connect.recording.${scenario}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/recording_scenarios.sh ${scenario})
  set_tests_properties(connect.recording.${scenario} PROPERTIES
    ENVIRONMENT "CONNECT=$<TARGET_FILE:vantrel-connect>;HANDLER=$<TARGET_FILE:echo_handler>;PLAYER=$<TARGET_FILE:vantrel-player>;RECORDING=${CMAKE_CURRENT_LIST_DIR}/you_said.jsonl;RECORDING_WINE=${CMAKE_CURRENT_LIST_DIR}/you_said_wine.jsonl;${recording_environment}"
    ${recording_objects}
    LABELS "end_to_end;connect"
    SKIP_RETURN_CODE 77
    TIMEOUT 240)
endforeach()

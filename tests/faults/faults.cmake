# Fault tests: the real bridge against the stand-in player on the real objects, while another
# participant dies at random moments, keeps the lock past the bridge's wait, or leaves garbage in
# the registry and the slot, and while the player's objects go away and come back. One script
# for both builds: natively it runs the Linux programs, in the Windows build the .exe files
# through the Wine runner, with the Windows means where the platforms differ (faults.sh says
# which).

if(WIN32)
  set(fault_process_control ${CMAKE_CURRENT_LIST_DIR}/process_control_win32.cpp)
else()
  set(fault_process_control ${CMAKE_CURRENT_LIST_DIR}/process_control_posix.cpp)
endif()

# The fault tests' own participant on the channel. It reaches the objects as every participant
# does, through the host objects and the channel code.
add_executable(fault-participant
  ${CMAKE_CURRENT_LIST_DIR}/participant_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/churn_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slot_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slot_garbage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_garbage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_commands.cpp
  ${fault_process_control})
target_link_libraries(fault-participant PRIVATE vantrel_participant vantrel_shared vantrel_channel
                      vantrel_warnings)

# Guard pages around the bridge's mappings, preloaded into the bridge under test, so that a
# stray access just outside the view ends it. A sanitized bridge brings its own runtime, which
# has to be loaded first, and goes without; so does the Windows build, which has no preloading.
if(NOT WIN32 AND NOT VANTREL_SANITIZE)
  add_library(vantrel_guard_pages MODULE ${CMAKE_CURRENT_LIST_DIR}/guard_pages_posix.cpp)
  target_link_libraries(vantrel_guard_pages PRIVATE ${CMAKE_DL_LIBS} vantrel_warnings)
  set(fault_guard_pages "GUARD_PAGES=$<TARGET_FILE:vantrel_guard_pages>")
else()
  set(fault_guard_pages)
endif()

# Under Wine the script runs each program through the Wine runner, and the tests share the Wine
# server's objects with the end-to-end scenarios.
if(CMAKE_CROSSCOMPILING)
  set(fault_platform "LAUNCHER=${CMAKE_CROSSCOMPILING_EMULATOR}")
  set(fault_objects ${vantrel_wine_objects})
else()
  set(fault_platform)
  set(fault_objects ${vantrel_objects_lock})
endif()

# Each test prints its seed; FAULT_SEED in the environment replaces it, to replay or vary a run.
set(fault_tests registry-unterminated registry-walk slot-garbage player-reopens-lock)
set(fault_long_tests participants-killed lock-held-past-wait objects-return stop-requested)
set(fault_seeds registry-unterminated=4711 registry-walk=2718 slot-garbage=31415
                player-reopens-lock=2626
                participants-killed=1717 lock-held-past-wait=5150 objects-return=8086
                stop-requested=1303)

foreach(fault IN LISTS fault_tests fault_long_tests)
  set(seed "")
  foreach(pair IN LISTS fault_seeds)
    if(pair MATCHES "^${fault}=(.*)$")
      set(seed ${CMAKE_MATCH_1})
    endif()
  endforeach()
  add_test(NAME faults.${fault}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/faults.sh ${fault} ${seed})
  set(labels faults)
  if(fault IN_LIST fault_long_tests)
    list(APPEND labels long)
  endif()
  set_tests_properties(faults.${fault} PROPERTIES
    ENVIRONMENT "BRIDGE=$<TARGET_FILE:vantrel>;PLAYER=$<TARGET_FILE:vantrel-player>;PARTICIPANT=$<TARGET_FILE:fault-participant>;${fault_guard_pages};${fault_platform}"
    ${fault_objects}
    LABELS "${labels}"
    TIMEOUT 180)
endforeach()

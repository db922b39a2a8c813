# The real bridge against the stand-in player, each as its own process, on the real objects.
# The scenarios are one script for both builds: natively they run the Linux programs, in the
# Windows build they run the .exe files through the Wine runner (which CMake does not put in
# front of a script by itself).
set(end_to_end_scenarios typical-run failed-mapping full-registry player-restart interrupt
    reader-gone second-player interrupt-while-waiting second-bridge show-movie show-registry
    stop-then-serve stalled-reader log-file lock-without-segment output-full
    stalled-error-stop movie-own-names help-words)
# The slow ones: a lock held past the bridge's 5 s wait, a hundred calls, a dying lock owner.
set(end_to_end_long_scenarios hundred-calls wait-timeout abandoned-lock player-ends-while-waited)

# Under Wine a program takes longer to start: the bridge's banner, which shows there as soon as
# it is printed, usually comes within a tenth of a second; START_DELAY is only the limit for a
# busy machine. The failed mapping's -1 (0xFFFFFFFF) arrives as 255 there too: Wine passes on
# the Windows exit code's low byte (one whose low byte is 0 as 1), as Linux keeps the low byte.
#
# Ctrl-C's STATUS_CONTROL_C_EXIT (0xC000013A) arrives as 58 the same way, and the broken pipe's
# ERROR_BROKEN_PIPE as 109. Wine has no SIGTERM or SIGHUP to hand on to the program (it ends the
# process on the spot), so those two requests are Linux's only.
if(CMAKE_CROSSCOMPILING)
  # A bridge started with no standard output handle at all.
  add_executable(run-without-output ${CMAKE_CURRENT_LIST_DIR}/run_without_output_win32.cpp)
  target_link_libraries(run-without-output PRIVATE vantrel_warnings)
  list(APPEND end_to_end_scenarios no-standard-output)
  set(end_to_end_environment "LAUNCHER=${CMAKE_CROSSCOMPILING_EMULATOR}" "START_DELAY=5"
      "MAP_FAILED_STATUS=255" "INTERRUPT_STATUS=58" "BROKEN_PIPE_STATUS=109"
      "RUN_WITHOUT_OUTPUT=$<TARGET_FILE:run-without-output>"
      "OBJECT_MAKER=$<TARGET_FILE:host_win32_tests>")
  set(end_to_end_objects ${vantrel_wine_objects})
  # Only the Windows console handler can end a bridge stuck in a write (Linux: the write itself
  # has to give way to the signal).
  list(APPEND end_to_end_scenarios interrupt-while-writing)
  # What another process of the session made first under the bridge's mark's name, made by the
  # Win32 host tests' helper.
  list(APPEND end_to_end_scenarios mark-not-own-wine)
else()
  set(end_to_end_environment)
  # The sanitizers' runtime needs descriptors of its own (its memory checks open a pipe), so a
  # descriptor limit tells nothing about a sanitized bridge.
  if(VANTREL_SANITIZE)
    list(APPEND end_to_end_environment "SANITIZED=1")
  endif()
  set(end_to_end_objects ${vantrel_objects_lock})
  # A player that replaces a killed one's objects under their names exists only on Linux: on
  # Windows a named object lives as long as any handle to it. Another user's player: natively
  # only, and as root (skipped otherwise). Ctrl-C while the output stalls needs the console
  # control handler to end the process on Windows, where a blocked write cannot be interrupted;
  # closing the standard streams is a Linux matter (a Windows program without them has no
  # handles, not free numbers). Files of other users under the mark's and the presence's names,
  # a killed player's leftovers that a stop meets and that show points out, and a reader's end
  # seen without a write exist only on Linux; so does a descriptor limit (the Wine server and
  # loader need descriptors of their own). SIGQUIT, the signal state found at start and Ctrl-Z
  # are Linux's too (Wine takes SIGINT as Ctrl-C and nothing else of them).
  list(APPEND end_to_end_scenarios terminate hang-up player-replaced foreign-objects
       interrupt-stalled stdout-closed all-streams-closed mark-not-own presence-not-own
       stop-outcomes stop-leftovers-race show-leftovers show-reader-gone descriptor-limit
       quit ignored-at-start pipe-at-start stopped-in-back-off stalled-error-lines
       file-size-limit umask-marks)
endif()

foreach(scenario IN LISTS end_to_end_scenarios end_to_end_long_scenarios)
  add_test(NAME end_to_end.${scenario}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scenarios.sh ${scenario})
  set(labels end_to_end)
  if(scenario IN_LIST end_to_end_long_scenarios)
    list(APPEND labels long)
  endif()
  set_tests_properties(end_to_end.${scenario} PROPERTIES
    ENVIRONMENT "BRIDGE=$<TARGET_FILE:vantrel>;PLAYER=$<TARGET_FILE:vantrel-player>;${end_to_end_environment}"
    ${end_to_end_objects}
    LABELS "${labels}"
    SKIP_RETURN_CODE 77
    TIMEOUT 180)
endforeach()

# scripts/demo refuses to run beside another bridge or stand-in player: natively, where it runs.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME end_to_end.demo-refuses
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_refusal.sh ${PROJECT_SOURCE_DIR}/scripts/demo)
  set_tests_properties(end_to_end.demo-refuses PROPERTIES
    ENVIRONMENT "BRIDGE=$<TARGET_FILE:vantrel>;PLAYER=$<TARGET_FILE:vantrel-player>"
    ${vantrel_objects_lock}
    LABELS end_to_end
    TIMEOUT 60)
endif()

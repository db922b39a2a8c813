# A test of the Wine runner (wine-run.sh): pointed at a directory that it did not make, such as
# someone's own Wine prefix, every one of its modes refuses with an error and leaves the
# directory as it was, its file in it, and puts nothing beside it.
#
#   cmake -DRUNNER=.../wine-run.sh -DSCRATCH=DIR -P wine_run_refusal_test.cmake
foreach(variable IN ITEMS RUNNER SCRATCH)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH} ${SCRATCH}.lock ${SCRATCH}.log)
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/user.reg "somebody's settings\n")

set(failures "")
foreach(mode IN ITEMS "--start-server" "--stop-server" "cmd.exe;/c;exit 0")
  execute_process(COMMAND sh ${RUNNER} ${SCRATCH} ${mode}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT status EQUAL 73)
    string(APPEND failures "  ${mode}: status ${status}, expected 73\n")
  endif()
  if(NOT error MATCHES "was not made by this runner")
    string(APPEND failures "  ${mode}: no refusal on standard error: '${error}'\n")
  endif()
  file(GLOB left LIST_DIRECTORIES true RELATIVE ${SCRATCH} ${SCRATCH}/* ${SCRATCH}/.*)
  if(EXISTS ${SCRATCH}/user.reg)
    file(READ ${SCRATCH}/user.reg content)
  else()
    set(content "")
  endif()
  if(NOT left STREQUAL "user.reg" OR NOT content STREQUAL "somebody's settings\n")
    string(APPEND failures "  ${mode}: the directory changed; it holds '${left}'\n")
  endif()
  foreach(beside IN ITEMS ${SCRATCH}.lock ${SCRATCH}.log)
    if(EXISTS ${beside})
      string(APPEND failures "  ${mode}: it made ${beside}\n")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
if(failures)
  message(FATAL_ERROR "The runner did not leave a prefix it did not make alone:\n${failures}")
endif()
message(STATUS "every mode refused, and the directory was left as it was")

# Every test of this directory in a world of its own: natively, each runs through
# private_shm.sh, in a mount namespace with a /dev/shm of its own, so that the tests that use
# the player's fixed object names, the bridge's mark or the stand-in's presence run side by side
# without meeting each other's objects. Included by tests/CMakeLists.txt before any test is
# added: add_test and gtest_discover_tests are wrapped here, so a new test gets its world
# without asking for it.
#
# Making a mount namespace takes a right (root, or CAP_SYS_ADMIN) that the configure looks for
# once. Without it the tests share the machine's /dev/shm, and the ones that use the player's
# objects keep taking turns on one CTest resource lock: the tiers give their tests
# ${vantrel_objects_lock}, which holds "RESOURCE_LOCK;player_objects" then, and nothing where the
# tests have worlds of their own.
#
# The Windows build's programs keep their objects in a Wine server, not in /dev/shm: there each
# such test gets a Wine prefix of its own from a pool (cmake/wine.cmake).
include_guard(GLOBAL)

set(vantrel_private_shm ${CMAKE_CURRENT_LIST_DIR}/private_shm.sh)
if(CMAKE_CROSSCOMPILING)
  set(vantrel_objects_lock)
  return()
endif()

if(NOT DEFINED VANTREL_PRIVATE_SHM_TESTS)
  execute_process(COMMAND ${vantrel_private_shm} true
                  RESULT_VARIABLE private_shm_result OUTPUT_QUIET ERROR_QUIET)
  if(private_shm_result EQUAL 0)
    set(private_shm_default ON)
  else()
    set(private_shm_default OFF)
  endif()
  set(VANTREL_PRIVATE_SHM_TESTS ${private_shm_default} CACHE BOOL
      "Run each test with a private /dev/shm of its own (needs the right to make a mount namespace)")
endif()

if(NOT VANTREL_PRIVATE_SHM_TESTS)
  message(STATUS "Tests share the machine's /dev/shm (no mount namespace can be made): the "
                 "tests that use the player's objects take turns")
  set(vantrel_objects_lock RESOURCE_LOCK player_objects)
  return()
endif()
message(STATUS "Tests run each with a private /dev/shm of its own, side by side")
set(vantrel_objects_lock)

# add_test(NAME name COMMAND program argument... [WORKING_DIRECTORY dir] ...): as the built-in,
# with private_shm.sh in front of the program. A program that is a target of this build is
# named by its file, as the built-in would, since the built-in resolves only a target that
# comes first.
function(add_test)
  if(NOT ARGV0 STREQUAL "NAME")
    message(FATAL_ERROR "add_test: only the NAME form runs in a private /dev/shm")
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 test "COMMAND_EXPAND_LISTS" "NAME;WORKING_DIRECTORY"
                        "COMMAND;CONFIGURATIONS")
  list(POP_FRONT test_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  set(extra)
  if(test_WORKING_DIRECTORY)
    list(APPEND extra WORKING_DIRECTORY ${test_WORKING_DIRECTORY})
  endif()
  if(test_CONFIGURATIONS)
    list(APPEND extra CONFIGURATIONS ${test_CONFIGURATIONS})
  endif()
  if(test_COMMAND_EXPAND_LISTS)
    list(APPEND extra COMMAND_EXPAND_LISTS)
  endif()
  _add_test(NAME ${test_NAME} COMMAND ${vantrel_private_shm} ${program} ${test_COMMAND}
            ${extra})
endfunction()

# gtest_discover_tests(target ...): as GoogleTest's, its tests (and the discovery) run through
# private_shm.sh, which it puts in front of the program as it would an emulator.
function(gtest_discover_tests target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${vantrel_private_shm})
  _gtest_discover_tests(${ARGV})
endfunction()

# The real bridge and the stand-in player of different widths, each its own process, on the
# real objects: this 32-bit build's bridge against the 64-bit build's player, and the 64-bit
# bridge against this build's player. The segment's layout, the registry and the lock are the
# same for both widths only if nothing of a pointer's or a size_t's width reaches the bytes the
# two share; these tests are where a difference would show.
#
# Only in the 32-bit Windows build, and only when VANTREL_WINDOWS64_DIR names a 64-bit build
# tree of this project whose bridge and player are built (build the windows preset first; the
# windows32 preset points here at build/windows). Both programs run through this tree's Wine
# launcher, so in one prefix and one wineserver: named objects exist per server, and one server
# serves the processes of both widths.
set(VANTREL_WINDOWS64_DIR "" CACHE PATH
    "A 64-bit Windows build tree whose bridge and player the mixed-width tests run")
option(VANTREL_MIXED_WIDTH_REQUIRED "Fail the configure when the mixed-width tests cannot be added"
       OFF)

if(NOT WIN32 OR NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  return()
endif()
if(NOT VANTREL_WINDOWS64_DIR)
  message(STATUS "No mixed-width tests: VANTREL_WINDOWS64_DIR names no 64-bit build tree")
  return()
endif()

# vantrel_windows64_program(TARGET VAR): where the 64-bit tree has TARGET's program, which it
# builds at the same place in its tree as this build does in its own: its output directory
# when it names one, else the directory of its CMakeLists (the stand-in's player/).
function(vantrel_windows64_program target out)
  get_target_property(binary_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT binary_dir)
    get_target_property(binary_dir ${target} BINARY_DIR)
  endif()
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${binary_dir})
  cmake_path(APPEND VANTREL_WINDOWS64_DIR ${relative} ${target}${CMAKE_EXECUTABLE_SUFFIX}
             OUTPUT_VARIABLE program)
  set(${out} ${program} PARENT_SCOPE)
endfunction()

# vantrel_pe_machine(FILE VAR): the machine field of a PE file's header, as four hex digits
# (014c for i386, 8664 for x86-64). The header's offset is the little-endian 32-bit value at
# byte 60; the field follows its 4-byte signature. Both are stored little-endian.
function(vantrel_pe_machine file out)
  file(READ ${file} offset_bytes OFFSET 60 LIMIT 4 HEX)
  string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" offset_hex "${offset_bytes}")
  math(EXPR field "0x${offset_hex} + 4")
  file(READ ${file} machine_bytes OFFSET ${field} LIMIT 2 HEX)
  string(REGEX REPLACE "^(..)(..)$" "\\2\\1" machine "${machine_bytes}")
  set(${out} ${machine} PARENT_SCOPE)
endfunction()

vantrel_windows64_program(vantrel bridge64)
vantrel_windows64_program(vantrel-player player64)
foreach(program IN ITEMS ${bridge64} ${player64})
  if(NOT EXISTS ${program})
    # Fine while the 64-bit tree is still being built; a run that means to test both widths
    # says so, and then a missing program is an error, not a quiet loss of these tests.
    if(VANTREL_MIXED_WIDTH_REQUIRED)
      message(FATAL_ERROR "Mixed-width tests required, but ${program} is not built")
    endif()
    message(STATUS "No mixed-width tests: ${program} is not built (build the windows preset, "
                   "then configure this tree again)")
    return()
  endif()
  # A tree of the wrong width would make these tests repeat the plain end-to-end ones.
  vantrel_pe_machine(${program} machine)
  if(NOT machine STREQUAL "8664")
    message(FATAL_ERROR "VANTREL_WINDOWS64_DIR: ${program} is not a 64-bit program "
                        "(PE machine ${machine})")
  endif()
endforeach()

# A typical run and a hundred calls carry every kind of message across; a player that dies
# owning the lock leaves it abandoned to a bridge of the other width.
set(mixed_scenarios typical-run)
set(mixed_long_scenarios hundred-calls abandoned-lock)

# What the Windows end-to-end tests give the scenarios, for the same reasons (end_to_end.cmake).
set(mixed_environment "LAUNCHER=${CMAKE_CROSSCOMPILING_EMULATOR}" "START_DELAY=5"
    "MAP_FAILED_STATUS=255")

foreach(pairing IN ITEMS bridge32_player64 bridge64_player32)
  if(pairing STREQUAL "bridge32_player64")
    set(programs "BRIDGE=$<TARGET_FILE:vantrel>" "PLAYER=${player64}")
  else()
    set(programs "BRIDGE=${bridge64}" "PLAYER=$<TARGET_FILE:vantrel-player>")
  endif()
  foreach(scenario IN LISTS mixed_scenarios mixed_long_scenarios)
    set(test end_to_end_mixed.${pairing}.${scenario})
    add_test(NAME ${test} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scenarios.sh ${scenario})
    set(labels end_to_end mixed_width)
    if(scenario IN_LIST mixed_long_scenarios)
      list(APPEND labels long)
    endif()
    # The player's fixed names, in a Wine server of the test's own, which serves both widths.
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "${programs};${mixed_environment}"
      ${vantrel_wine_objects}
      LABELS "${labels}"
      TIMEOUT 180)
  endforeach()
endforeach()

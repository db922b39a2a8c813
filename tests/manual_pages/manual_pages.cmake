# The manual pages in man/ against the programs, whose every --help fits 80 columns: the
# bridge's page describes the options of its --help, the stand-in player's page describes every
# command and option that its --help lists, and every output line that a command's --help lists
# under "output" (as groff formats the page, so this one needs groff too), vantrel-connect's page every option and event
# of its --help, and every page formats without a warning. For native builds, whose programs are the ones the pages are installed with.
#
# The checking presets (gcc, clang, asan) require the tests that need groff: there a missing
# groff fails the configure instead of dropping them unnoticed.
option(VANTREL_MANUAL_PAGES_REQUIRED
       "Fail the configure when the manual pages' tests that need groff cannot be added" OFF)

if(NOT CMAKE_CROSSCOMPILING)
  set(manual_pages_check ${CMAKE_CURRENT_LIST_DIR}/manual_pages.sh)
  add_test(NAME manual_pages.player_help
           COMMAND bash ${manual_pages_check} help $<TARGET_FILE:vantrel-player>
                   ${PROJECT_SOURCE_DIR}/man/vantrel-player.1)
  set_tests_properties(manual_pages.player_help PROPERTIES LABELS manual_pages)
  add_test(NAME manual_pages.connect_help
           COMMAND bash ${manual_pages_check} options $<TARGET_FILE:vantrel-connect>
                   ${PROJECT_SOURCE_DIR}/man/vantrel-connect.1)
  set_tests_properties(manual_pages.connect_help PROPERTIES LABELS manual_pages)
  add_test(NAME manual_pages.bridge_help
           COMMAND bash ${manual_pages_check} bridge $<TARGET_FILE:vantrel>
                   ${PROJECT_SOURCE_DIR}/man/vantrel.1)
  set_tests_properties(manual_pages.bridge_help PROPERTIES LABELS manual_pages)
  find_program(VANTREL_GROFF groff)
  if(VANTREL_GROFF)
    add_test(NAME manual_pages.player_output
             COMMAND bash ${manual_pages_check} output $<TARGET_FILE:vantrel-player>
                     ${PROJECT_SOURCE_DIR}/man/vantrel-player.1)
    add_test(NAME manual_pages.render
             COMMAND bash ${manual_pages_check} render ${PROJECT_SOURCE_DIR}/man/vantrel.1
                     ${PROJECT_SOURCE_DIR}/man/vantrel-player.1
                     ${PROJECT_SOURCE_DIR}/man/vantrel-connect.1)
    set_tests_properties(manual_pages.player_output manual_pages.render PROPERTIES
                         LABELS manual_pages)
  elseif(VANTREL_MANUAL_PAGES_REQUIRED)
    message(FATAL_ERROR "The manual pages' tests are required, but groff is not found (the "
                        "Debian package groff; scripts/setup installs it)")
  else()
    message(STATUS "vantrel: groff not found, the manual pages' output lines and rendering are "
                   "not tested")
  endif()
endif()

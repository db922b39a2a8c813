# The documents against what they describe: the channel's C peer is listed in the description
# exactly as the file that is compiled here, and it works against the stand-in's movie.
# Natively only: the peer is a Linux program.
if(NOT CMAKE_CROSSCOMPILING)
  set(peer_example_check ${CMAKE_CURRENT_LIST_DIR}/peer_example.sh)
  set(peer_example_source ${PROJECT_SOURCE_DIR}/docs/peer-example.c)
  add_test(NAME documents.peer_listing
           COMMAND bash ${peer_example_check} listing ${PROJECT_SOURCE_DIR}/docs/channel.md
                   ${peer_example_source})
  add_test(NAME documents.peer_answers_the_movie
           COMMAND bash ${peer_example_check} run ${peer_example_source}
                   $<TARGET_FILE:vantrel-player>)
  set_tests_properties(documents.peer_answers_the_movie PROPERTIES
    ${vantrel_objects_lock}
    TIMEOUT 60)
  set_tests_properties(documents.peer_listing documents.peer_answers_the_movie PROPERTIES
    LABELS documents)
endif()

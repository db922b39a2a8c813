# Installing and packaging vantrel, and the version resource of the Windows programs. Included at
# the end of the top-level CMakeLists.txt, once both programs exist.
#
#   cmake --install BUILD [--strip] [--prefix DIR]   the programs and their documents
#   cpack --config BUILD/CPackConfig.cmake           the packages of this build tree's platform
#
# On Linux the layout is the usual one (bin/, share/doc/vantrel/), packed as a .deb and a
# .tar.gz. On Windows everything sits in one folder, as people expect of an unzipped program:
# the two .exe files with README.txt and LICENSE.txt beside them, packed as a .zip.
# scripts/package builds every package; scripts/check-packages checks them from the outside.

# The version shown in a Windows program's properties: the project's, in the four numbers that
# the resource's binary fields hold, and as text in its strings.
if(WIN32)
  enable_language(RC)
  set(VANTREL_RC_VERSION_NUMBERS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")

  # vantrel_version_resource(TARGET DESCRIPTION): a resource of the program's own, so that each
  # .exe names itself and says what it is.
  function(vantrel_version_resource target description)
    set(VANTREL_RC_NAME ${target})
    set(VANTREL_RC_DESCRIPTION ${description})
    set(rc ${PROJECT_BINARY_DIR}/version_resource/${target}.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version_resource.rc.in ${rc} @ONLY)
    # In a library of its own, because the C++ warning flags that the programs link are no
    # options windres knows; its object is linked into the program all the same.
    add_library(${target}_version_resource OBJECT ${rc})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_version_resource>)
  endfunction()

  vantrel_version_resource(vantrel "vantrel bridge")
  vantrel_version_resource(vantrel-player "vantrel stand-in player")
endif()

# Where things go. install(TARGETS) strips the programs when asked to (`cmake --install
# --strip`, and CPack with CPACK_STRIP_FILES).
if(WIN32)
  set(vantrel_program_dir .)
  set(vantrel_doc_dir .)
else()
  include(GNUInstallDirs)
  set(vantrel_program_dir ${CMAKE_INSTALL_BINDIR})
  set(vantrel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
endif()

install(TARGETS vantrel vantrel-player RUNTIME DESTINATION ${vantrel_program_dir})

if(WIN32)
  # Text files a Windows user opens by a double click: a known extension and CRLF line ends, so
  # that every editor shows the lines as lines.
  foreach(document README.md LICENSE)
    set(source ${PROJECT_SOURCE_DIR}/${document})
    get_filename_component(stem ${document} NAME_WE)
    set(text ${PROJECT_BINARY_DIR}/documents/${stem}.txt)
    file(READ ${source} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${text} "${content}")
    # Read again whenever the document changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    install(FILES ${text} DESTINATION ${vantrel_doc_dir})
  endforeach()
else()
  file(GLOB vantrel_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${vantrel_docs}
          DESTINATION ${vantrel_doc_dir})
endif()

# The packages: named for the version and the platform they run on, such as
# vantrel-0.1.0-linux-x86_64.deb or vantrel-0.1.0-windows-i686.zip.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" vantrel_platform)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vantrel authors")
set(CPACK_PACKAGE_CONTACT "the vantrel authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "console bridge that answers a movie playing in a player on the same machine")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "vantrel registers itself in the player's local-connection channel, a named lock\n"
    "and a named shared-memory segment, prints each call that the movie sends it and\n"
    "answers it. vantrel-player stands in for the player and its movie, for trying\n"
    "the bridge out.")
set(CPACK_PACKAGE_FILE_NAME vantrel-${PROJECT_VERSION}-${vantrel_platform})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
# Unpacking an archive gives one folder, named like the archive.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The C and C++ runtimes the programs link, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The source tree is not packaged.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)

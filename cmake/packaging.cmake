# Installing and packaging vantrel, and the version resource of the Windows programs. Included at
# the end of the top-level CMakeLists.txt, once both programs exist.
#
#   cmake --install BUILD [--strip] [--prefix DIR]   the programs and their documents
#   cpack --config BUILD/CPackConfig.cmake           the packages of this build tree's platform
#
# On Linux the layout is the usual one (bin/, share/man/man1/, share/doc/vantrel/ with the
# machine-readable copyright and the changelog), packed as a .deb and a .tar.gz that hold the
# same files. On Windows everything sits in one folder, as people expect of an unzipped program:
# the two .exe files with README.txt (written for a Windows user), CHANNEL.txt and LICENSE.txt
# beside them, packed as a .zip. scripts/package builds every package, with the distribution's
# hardening flags on Linux; scripts/check-packages checks them from the outside.

# Who answers for the .deb, in its Maintainer field and in its changelog's trailer lines. A
# packager who ships it sets their own: -DVANTREL_PACKAGE_MAINTAINER="Name <address>". The
# default names the project at a reserved documentation domain, which no mail reaches.
set(VANTREL_PACKAGE_MAINTAINER "vantrel authors <vantrel@example.org>" CACHE STRING
    "The .deb's Maintainer field and its changelog's signature, as Name <address>")
if(NOT VANTREL_PACKAGE_MAINTAINER MATCHES "^[^<>]*[^ <>] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "VANTREL_PACKAGE_MAINTAINER is '${VANTREL_PACKAGE_MAINTAINER}', not "
                      "'Name <user@host.domain>'")
endif()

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
  set(vantrel_man_dir ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(TARGETS vantrel vantrel-player RUNTIME DESTINATION ${vantrel_program_dir})

set(vantrel_documents ${PROJECT_BINARY_DIR}/documents)
file(MAKE_DIRECTORY ${vantrel_documents})

if(WIN32)
  # Text files a Windows user opens by a double click: a known extension and CRLF line ends, so
  # that every editor shows the lines as lines. The README is one of its own, for someone who
  # unzips the programs beside a player; the channel's description is there because it refers
  # to it.
  foreach(pair packaging/windows/README.txt:README.txt docs/channel.md:CHANNEL.txt
               LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    set(source ${PROJECT_SOURCE_DIR}/${source})
    file(READ ${source} content)
    if(name STREQUAL README.txt)
      # It names the zips, with the version.
      string(CONFIGURE "${content}" content @ONLY)
    endif()
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${vantrel_documents}/${name} "${content}")
    # Read again whenever the document changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    install(FILES ${vantrel_documents}/${name} DESTINATION ${vantrel_doc_dir})
  endforeach()
else()
  # Stripped the way Debian's own packages are (dh_strip, for programs): every symbol, and the
  # .comment and .note sections, which say only which compiler made the file.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program vantrel vantrel-player)
        execute_process(
          COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${vantrel_program_dir}/\${program}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")

  include(${CMAKE_CURRENT_LIST_DIR}/debian_documents.cmake)
  find_program(VANTREL_GZIP gzip REQUIRED)
  # vantrel_gzip_file(SOURCE TARGET): compressed as Debian wants it, at the highest level and
  # without the name and time of the source, so that the same source always gives the same bytes.
  function(vantrel_gzip_file source target)
    execute_process(COMMAND ${VANTREL_GZIP} -9n -c ${source} OUTPUT_FILE ${target}
                    COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endfunction()

  # The manual pages, written by hand in man/.
  foreach(page vantrel.1 vantrel-player.1)
    vantrel_gzip_file(${PROJECT_SOURCE_DIR}/man/${page} ${vantrel_documents}/${page}.gz)
    install(FILES ${vantrel_documents}/${page}.gz DESTINATION ${vantrel_man_dir})
  endforeach()

  # The changelog, in the form Debian's tools read, made from CHANGELOG.md; the copyright file,
  # machine-readable, with the license's text (so there is no separate LICENSE beside it).
  vantrel_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${vantrel_documents}/changelog
                           "${VANTREL_PACKAGE_MAINTAINER}")
  vantrel_gzip_file(${vantrel_documents}/changelog ${vantrel_documents}/changelog.gz)
  vantrel_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${vantrel_documents}/copyright)

  # The README of the source tree is for whoever builds and tests vantrel; the package has one
  # of its own, for whoever installed it. Of docs/, only the channel's description is for them:
  # the others describe the tests and the tree.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.md ${PROJECT_SOURCE_DIR}/docs/channel.md
                ${vantrel_documents}/copyright ${vantrel_documents}/changelog.gz
          DESTINATION ${vantrel_doc_dir})
endif()

# The packages: named for the version and the platform they run on, such as
# vantrel-0.1.0-linux-x86_64.tar.gz or vantrel-0.1.0-windows-i686.zip; the .deb as Debian names
# its packages.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" vantrel_platform)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vantrel authors")
set(CPACK_PACKAGE_CONTACT "${VANTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "console bridge that answers a movie playing in a player on the same machine")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "vantrel registers itself in the player's local-connection channel, a named lock\n"
    "and a named shared-memory segment, prints each call that the movie sends it and\n"
    "answers it. vantrel-player stands in for the player and its movie, for trying\n"
    "the bridge out.")
set(CPACK_PACKAGE_FILE_NAME vantrel-${PROJECT_VERSION}-${vantrel_platform})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/packaging/README.md)
set(CPACK_STRIP_FILES ON)
# Unpacking an archive gives one folder, named like the archive.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTREL_PACKAGE_MAINTAINER}")
  # Debian's own name, vantrel_0.1.0_amd64.deb; the .tar.gz keeps the name above.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The C and C++ runtimes the programs link, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The source tree is not packaged.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)

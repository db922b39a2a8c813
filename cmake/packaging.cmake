# Installing and packaging vantrel, and the version resource of the Windows programs. Included at
# the end of the top-level CMakeLists.txt, once every program exists.
#
#   cmake --install BUILD [--strip] [--prefix DIR]   the programs, their documents and the
#                                                    library's files
#   cmake --install BUILD --component runtime        the programs and their documents alone
#   cmake --install BUILD --component development    the library's headers, static library,
#                                                    CMake package, pkg-config file, README
#                                                    and C++ example
#   cpack --config BUILD/CPackConfig.cmake           the packages of this build tree's platform
#
# On Linux the layout is the usual one (bin/, share/man/man1/, share/doc/vantrel/ with the
# machine-readable copyright and the changelog; include/ and the library directory for the
# development files), packed as two .deb files, vantrel with the programs (the component
# runtime) and libvantrel-dev with the library (development), and one .tar.gz that holds the
# files of both. On Windows everything sits in one folder, as people expect of an unzipped
# program: the three .exe files with README.txt (written for a Windows user), CHANNEL.txt and
# LICENSE.txt beside them, packed as a .zip; the library is not in it. scripts/package builds every package, with the distribution's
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
  if(TARGET vantrel-connect)
    vantrel_version_resource(vantrel-connect "vantrel endpoint for any program")
  endif()
endif()

# Everything installed from here on is the programs' and their documents' (the library's rules
# name their component, development, themselves).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME runtime)
# The programs: the bridge, the stand-in player, and the endpoint as a command where it is built.
set(vantrel_programs vantrel vantrel-player)
set(vantrel_manual_pages vantrel.1 vantrel-player.1)
if(TARGET vantrel-connect)
  list(APPEND vantrel_programs vantrel-connect)
  list(APPEND vantrel_manual_pages vantrel-connect.1)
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

install(TARGETS ${vantrel_programs} RUNTIME DESTINATION ${vantrel_program_dir})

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
      foreach(program ${vantrel_programs})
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
  foreach(page ${vantrel_manual_pages})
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
  # The handler that the README and vantrel-connect's page show, so that what they show runs.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/answer.py DESTINATION ${vantrel_doc_dir}/examples)

  # The development package carries its own copy of the two, as every Debian package must,
  # with a README of its own and the C++ example that it describes.
  install(FILES ${vantrel_documents}/copyright ${vantrel_documents}/changelog.gz
                ${PROJECT_SOURCE_DIR}/packaging/libvantrel-dev/README.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvantrel-dev
          COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/cpp/CMakeLists.txt
                ${PROJECT_SOURCE_DIR}/examples/cpp/main.cpp
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvantrel-dev/examples/cpp
          COMPONENT development)
  # The static library stripped as dh_strip strips one: its debugging information and the
  # sections that only name the compiler, with the archive's members made deterministic.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
                --remove-section=.note --enable-deterministic-archives
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:vantrel_endpoint>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT development)
endif()

# The packages: named for the version and the platform they run on, such as
# vantrel-0.2.0-linux-x86_64.tar.gz or vantrel-0.2.0-windows-i686.zip; the .deb as Debian names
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
if(TARGET vantrel-connect)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n"
      "vantrel-connect owns any connection name and speaks JSON Lines on its standard\n"
      "streams, so that a script in any language answers and sends calls.")
endif()
set(CPACK_PACKAGE_FILE_NAME vantrel-${PROJECT_VERSION}-${vantrel_platform})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/packaging/README.md)
set(CPACK_STRIP_FILES ON)
# Unpacking an archive gives one folder, named like the archive.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# Packed by component: the library's files are a component that a plain install leaves out,
# and the .deb files are one per component. Each archive is one package all the same: which
# components it holds, and in one archive, says packaging_per_generator.cmake.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/packaging_per_generator.cmake)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The programs alone: the library's Windows files are not packaged.
  set(CPACK_COMPONENTS_ALL runtime)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_COMPONENTS_ALL runtime development)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTREL_PACKAGE_MAINTAINER}")
  # Debian's own names, vantrel_0.2.0_amd64.deb and libvantrel-dev_0.2.0_amd64.deb; the
  # .tar.gz keeps the name above.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME vantrel)
  set(CPACK_DEBIAN_RUNTIME_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
  # The C and C++ runtimes the programs link, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  # Each package's own description, its first line the summary (packaging_per_generator.cmake
  # keeps CPack from putting the project's summary above both).
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
      "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvantrel-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  # Both binary packages come from the one source, whose changelog both carry.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SOURCE vantrel)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SOURCE vantrel)
  # A static library: what its users link besides it (the C and C++ runtimes, -lrt -pthread)
  # comes with every C++ compiler, so it depends on nothing else; not on vantrel either, as
  # the library does not use the programs.
  string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
      "endpoint library for a player's local-connection channel (development files)\n"
      "The vantrel library lets a C++ program (C++17 or later) own a connection\n"
      "name in the player's local-connection channel, receive the calls a movie\n"
      "addresses to it and send calls back, with the guarantees of the vantrel\n"
      "bridge: no code of the program runs while the player's lock is owned, every\n"
      "read is bounded, and a player that ends or is replaced is survived.\n"
      "This package holds the headers, the static library, the CMake package\n"
      "(find_package(vantrel CONFIG) gives vantrel::vantrel) and the pkg-config file.")
endif()
# The source tree is not packaged.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)

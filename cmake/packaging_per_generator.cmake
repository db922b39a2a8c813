# Read by CPack once per generator (CPACK_PROJECT_CONFIG_FILE). The .deb files are one per
# component; an archive (the .tar.gz, the .zip) holds every component it packs in one archive,
# named as the package, since whoever unpacks it wants all of it in one folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  # Each .deb's description begins with its own summary; CPack would put the project's above.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
else()
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  # Unpacking an archive gives one folder, named like the archive, also when it packs
  # components (a .deb's files lie at their place in the file system instead).
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

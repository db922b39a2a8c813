# The JSON library of vantrel-connect: Debian's nlohmann-json3-dev, header-only, found as an
# installed CMake package and never downloaded. The cross builds look for packages only under
# the mingw root (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY); a header-only library is the same for
# every target, so this one package is looked for outside that root. Its own target would put
# all of /usr/include on a Windows compiler's search path, ahead of mingw's C library, so the
# cross builds take a copy of its headers alone instead. Both give the target vantrel_json.
find_package(nlohmann_json 3.11 CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH
             PATHS /usr/share/cmake /usr/lib/cmake)
add_library(vantrel_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  get_target_property(json_include_dirs nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  find_path(json_header_dir nlohmann/json.hpp PATHS ${json_include_dirs} NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(json_copy ${CMAKE_BINARY_DIR}/json-headers)
  file(COPY ${json_header_dir}/nlohmann DESTINATION ${json_copy})
  target_include_directories(vantrel_json SYSTEM INTERFACE ${json_copy})
else()
  target_link_libraries(vantrel_json INTERFACE nlohmann_json::nlohmann_json)
endif()

# The library's cycle over segment images and the host double, its queue and stops; and its
# public headers compiled as C++17.
add_executable(library_tests ${CMAKE_CURRENT_LIST_DIR}/endpoint_cycle_test.cpp)
target_link_libraries(library_tests PRIVATE vantrel_endpoint_core vantrel_test_support
                      GTest::gtest_main vantrel_warnings)
# The project's version, which the header's version macros must give.
target_compile_definitions(library_tests PRIVATE VANTREL_PROJECT_VERSION="${PROJECT_VERSION}")
gtest_discover_tests(library_tests DISCOVERY_TIMEOUT 60)

add_library(public_headers_cxx17 OBJECT ${CMAKE_CURRENT_LIST_DIR}/public_headers_cxx17.cpp)
target_include_directories(public_headers_cxx17 PRIVATE ${PROJECT_SOURCE_DIR}/include)
set_target_properties(public_headers_cxx17 PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON
                      CXX_EXTENSIONS OFF)
target_compile_options(public_headers_cxx17 PRIVATE -Wall -Wextra -Wpedantic -Werror)

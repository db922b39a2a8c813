# The host objects of the platform this tree is built for, on its real kernel objects.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/host_win32.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/host_posix.cmake)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/endpoint_objects.cmake)

# The manylinux2014 build for i686.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/manylinux2014.cmake)

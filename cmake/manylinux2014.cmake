# The manylinux2014 build for the processor that the including toolchain file
# names, with this machine's g++ or, for another processor, bookworm's cross
# compiler (cmake/Processors.cmake), against the C library of Debian bullseye
# (glibc 2.31) for that processor, unpacked into the sysroot ELDERPATH_SYSROOT
# (cmake/Dist.cmake makes it). What the module calls there dates from glibc
# 2.17 at the latest, and without sized deallocation it needs nothing of
# libstdc++ newer than its first versions, as manylinux_2_17 allows.
set(CMAKE_SYSTEM_NAME Linux)
include(${CMAKE_CURRENT_LIST_DIR}/Processors.cmake)
set(CMAKE_LIBRARY_ARCHITECTURE ${ELDERPATH_PROCESSOR_${CMAKE_SYSTEM_PROCESSOR}_LIBRARIES})
if(ELDERPATH_PROCESSOR_${CMAKE_SYSTEM_PROCESSOR}_COMPILER)
  set(CMAKE_CXX_COMPILER ${ELDERPATH_PROCESSOR_${CMAKE_SYSTEM_PROCESSOR}_COMPILER})
endif()
if(NOT ELDERPATH_SYSROOT)
  message(FATAL_ERROR "The manylinux build needs its sysroot: -DELDERPATH_SYSROOT=...")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ELDERPATH_SYSROOT)
set(CMAKE_SYSROOT ${ELDERPATH_SYSROOT})
set(CMAKE_CXX_FLAGS_INIT -fno-sized-deallocation)
# The sysroot alone does not keep the linker from the compiler's own libc.so.
set(libraries "-L${CMAKE_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} -L${CMAKE_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${libraries})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${libraries})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${libraries})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

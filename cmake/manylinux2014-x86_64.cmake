# The manylinux2014 build for x86_64: this machine's g++ against the C library
# of Debian bullseye (glibc 2.31), unpacked into the sysroot ELDERPATH_SYSROOT
# (cmake/Dist.cmake makes it). What the module calls there dates from glibc
# 2.14 at the latest, and without sized deallocation it needs nothing of
# libstdc++ newer than its first versions, as manylinux_2_17 allows.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
if(NOT ELDERPATH_SYSROOT)
  message(FATAL_ERROR "The manylinux build needs its sysroot: -DELDERPATH_SYSROOT=...")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ELDERPATH_SYSROOT)
set(CMAKE_SYSROOT ${ELDERPATH_SYSROOT})
set(CMAKE_CXX_FLAGS_INIT -fno-sized-deallocation)
# The sysroot alone does not keep the linker from the host's libc.so.
set(libraries "-L${CMAKE_SYSROOT}/usr/lib/x86_64-linux-gnu -L${CMAKE_SYSROOT}/lib/x86_64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${libraries})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${libraries})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${libraries})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

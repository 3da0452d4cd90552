# The Linux artifacts of a release, made into ${CMAKE_BINARY_DIR}/dist/ beside
# the Windows wheels:
#   Elderpath-<version>.tar.gz  the sdist, with the bindings that SWIG generates
#                               for Python 2.7 and for the stable ABI (setup.py)
#   Elderpath-<version>-cp37-abi3-manylinux2014_x86_64.manylinux_2_17_x86_64.whl
#                               the stable-ABI module, built as an index takes
#                               it, under ${CMAKE_BINARY_DIR}/manylinux/:
#     sysroot/  Debian bullseye's C library, and this machine's Python 3 headers
#     module/   this very project, built against it by
#               cmake/manylinux2014-x86_64.cmake: python3/_Elderpath.abi3.so
#   Elderpath-<version>-cp313-cp313t-manylinux2014_x86_64.manylinux_2_17_x86_64.whl
#   Elderpath-<version>-pp311-pypy311_pp73-manylinux2014_x86_64.manylinux_2_17_x86_64.whl
#                               the modules for a free-threaded CPython 3.13
#                               and for PyPy (cmake/OnePython.cmake), built in
#                               module/ too, against their own headers
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/Fetch.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Swig.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Wheel.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/OnePython.cmake)

# Debian's Python 3, which has setuptools, build and wheel (pyenv's have not).
# Its headers are the ones the module is built against.
find_program(ELDERPATH_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
if(NOT Python3_EXECUTABLE)
  set(Python3_EXECUTABLE ${ELDERPATH_DEBIAN_PYTHON3})
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
elderpath_python3_swig(ELDERPATH_ABI3_SWIG)
# Every Python that the stable ABI does not serve, whose row in pythons.txt
# proves a wheel, has a wheel of its own.
elderpath_one_python_names(ELDERPATH_WHEEL_PYTHONS wheel)
list(JOIN ELDERPATH_WHEEL_PYTHONS "," one_pythons) # ExternalProject's LIST_SEPARATOR
set(one_python_settings)
foreach(name IN LISTS ELDERPATH_WHEEL_PYTHONS)
  if(NOT ELDERPATH_${name}_TAG)
    elderpath_one_python(${name})
  endif()
  list(APPEND one_python_settings -DELDERPATH_${name}_EXECUTABLE=${ELDERPATH_${name}_EXECUTABLE})
endforeach()
set(dist ${CMAKE_BINARY_DIR}/dist)

# The sdist, made anew each build (it holds the whole tree).
set(ELDERPATH_SDIST ${dist}/Elderpath-${PROJECT_VERSION}.tar.gz)
add_custom_target(sdist ALL
  COMMAND ${CMAKE_COMMAND} -E rm -f ${ELDERPATH_SDIST}
  COMMAND ${CMAKE_COMMAND} -E env ELDERPATH_ABI3_SWIG=${ELDERPATH_ABI3_SWIG}
          ${ELDERPATH_DEBIAN_PYTHON3} -m build --sdist --no-isolation -o ${dist}
          ${PROJECT_SOURCE_DIR}
  BYPRODUCTS ${ELDERPATH_SDIST}
  VERBATIM)

# The sysroot: the packages fetched as sources.lock names them, and the headers
# of the Python 3 found, with its pyconfig.h where Debian keeps it apart.
set(ELDERPATH_MANYLINUX_SYSROOT ${CMAKE_BINARY_DIR}/manylinux/sysroot)
elderpath_fetch(debs libc6 libc6-dev linux-libc-dev libcrypt1 libcrypt-dev SUITE bullseye)
set(python_headers ${Python3_INCLUDE_DIRS})
set(python_series ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
set(multiarch_headers /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/python${python_series})
if(EXISTS ${multiarch_headers})
  list(APPEND python_headers ${multiarch_headers})
endif()
add_custom_command(OUTPUT ${ELDERPATH_MANYLINUX_SYSROOT}.stamp
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-sysroot ${ELDERPATH_MANYLINUX_SYSROOT} ${debs}
          -- ${python_headers}
  COMMAND ${CMAKE_COMMAND} -E touch ${ELDERPATH_MANYLINUX_SYSROOT}.stamp
  DEPENDS ${debs} ${PROJECT_SOURCE_DIR}/scripts/make-sysroot
  VERBATIM)
add_custom_target(manylinux_sysroot DEPENDS ${ELDERPATH_MANYLINUX_SYSROOT}.stamp)

elderpath_setting(abi3-suffix abi3_suffix)
set(ELDERPATH_MANYLINUX_MODULE ${CMAKE_BINARY_DIR}/manylinux/module/python3/_Elderpath${abi3_suffix})
set(one_python_modules)
foreach(name IN LISTS ELDERPATH_WHEEL_PYTHONS)
  string(TOLOWER ${name} directory)
  set(ELDERPATH_MANYLINUX_${name}_MODULE
      ${CMAKE_BINARY_DIR}/manylinux/module/${directory}/_Elderpath${ELDERPATH_${name}_SUFFIX})
  list(APPEND one_python_modules ${ELDERPATH_MANYLINUX_${name}_MODULE})
endforeach()
ExternalProject_Add(elderpath_manylinux
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/manylinux/module
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/manylinux2014-x86_64.cmake
             -DELDERPATH_SYSROOT=${ELDERPATH_MANYLINUX_SYSROOT} -DCMAKE_BUILD_TYPE=Release
             -DELDERPATH_TESTS=OFF -DELDERPATH_PYTHON2=OFF -DSWIG_EXECUTABLE=${ELDERPATH_ABI3_SWIG}
             -DPython3_INCLUDE_DIR=${ELDERPATH_MANYLINUX_SYSROOT}${Python3_INCLUDE_DIRS}
             -DELDERPATH_ONE_PYTHONS=${one_pythons} ${one_python_settings}
  LIST_SEPARATOR ,
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${ELDERPATH_MANYLINUX_MODULE} ${one_python_modules}
  DEPENDS manylinux_sysroot
  BUILD_ALWAYS ON)
set(manylinux_platform manylinux2014_x86_64.manylinux_2_17_x86_64)
elderpath_setting(limited-tag limited_tag)
elderpath_wheel(${ELDERPATH_MANYLINUX_MODULE} ${limited_tag}-abi3-${manylinux_platform} elderpath_manylinux
                ELDERPATH_MANYLINUX_WHEEL)
set(manylinux_wheels ${ELDERPATH_MANYLINUX_WHEEL})
foreach(name IN LISTS ELDERPATH_WHEEL_PYTHONS)
  elderpath_wheel(${ELDERPATH_MANYLINUX_${name}_MODULE} ${ELDERPATH_${name}_TAG}-${manylinux_platform}
                  elderpath_manylinux ELDERPATH_MANYLINUX_${name}_WHEEL)
  list(APPEND manylinux_wheels ${ELDERPATH_MANYLINUX_${name}_WHEEL})
endforeach()
add_custom_target(manylinux_wheel ALL DEPENDS ${manylinux_wheels})

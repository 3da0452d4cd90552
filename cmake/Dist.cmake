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
#   Elderpath-<version>-cp37-abi3-manylinux2014_i686.manylinux_2_17_i686.whl
#   Elderpath-<version>-cp37-abi3-manylinux2014_aarch64.manylinux_2_17_aarch64.whl
#                               the stable-ABI module for another processor,
#                               cross-built by cmake/manylinux2014-<processor>.cmake
#                               against bullseye's C library for it in
#                               sysroot_<processor>/, in module_<processor>/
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

elderpath_setting(abi3-suffix abi3_suffix)
elderpath_setting(limited-tag limited_tag)
set(one_python_modules)
foreach(name IN LISTS ELDERPATH_WHEEL_PYTHONS)
  string(TOLOWER ${name} directory)
  set(ELDERPATH_MANYLINUX_${name}_MODULE
      ${CMAKE_BINARY_DIR}/manylinux/module/${directory}/_Elderpath${ELDERPATH_${name}_SUFFIX})
  list(APPEND one_python_modules ${ELDERPATH_MANYLINUX_${name}_MODULE})
endforeach()

# The manylinux build for a processor, of the stable-ABI module and its wheel,
# and for this machine's of the modules for one Python too. It sets, of
# ELDERPATH_MANYLINUX for this machine's processor and of
# ELDERPATH_MANYLINUX_<processor> for another: _SYSROOT, the sysroot, made of
# the packages fetched as sources.lock names them and the Python 3 headers;
# _MODULE, the stable-ABI module; and _WHEEL, its wheel. This machine's headers
# are those of the Python 3 found, with its pyconfig.h where Debian keeps it
# apart; another processor's are bookworm's for it (its pythons.txt row's),
# whose pyconfig.h gives that processor's sizes.
function(elderpath_manylinux processor)
  set(debs libc6 libc6-dev linux-libc-dev libcrypt1 libcrypt-dev)
  if(processor STREQUAL "x86_64")
    set(prefix ELDERPATH_MANYLINUX)
    set(suffix)
    elderpath_fetch(debs ${debs} SUITE bullseye)
    set(python_headers ${Python3_INCLUDE_DIRS})
    set(python_series ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
    set(multiarch_headers /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/python${python_series})
    if(EXISTS ${multiarch_headers})
      list(APPEND python_headers ${multiarch_headers})
    endif()
    set(headers -- ${python_headers})
    set(include ${Python3_INCLUDE_DIRS})
    set(pythons -DELDERPATH_ONE_PYTHONS=${one_pythons} ${one_python_settings})
    set(modules ${one_python_modules})
  else()
    set(prefix ELDERPATH_MANYLINUX_${processor})
    set(suffix _${processor})
    set(architecture ARCHITECTURE ${ELDERPATH_PROCESSOR_${processor}_ARCHITECTURE})
    elderpath_fetch(debs ${debs} SUITE bullseye ${architecture})
    elderpath_processor_row(${processor} row)
    set(series ${ELDERPATH_PYTHON_${row}_VERSION})
    elderpath_fetch(python_debs libpython${series}-dev SUITE ${ELDERPATH_PYTHON_${row}_FROM}
                    ${architecture})
    list(APPEND debs ${python_debs})
    set(headers)
    set(include /usr/include/python${series})
    set(pythons -DELDERPATH_ONE_PYTHONS=)
    set(modules)
  endif()
  set(sysroot ${CMAKE_BINARY_DIR}/manylinux/sysroot${suffix})
  add_custom_command(OUTPUT ${sysroot}.stamp
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-sysroot ${sysroot} ${debs} ${headers}
    COMMAND ${CMAKE_COMMAND} -E touch ${sysroot}.stamp
    DEPENDS ${debs} ${PROJECT_SOURCE_DIR}/scripts/make-sysroot
    VERBATIM)
  add_custom_target(manylinux_sysroot${suffix} DEPENDS ${sysroot}.stamp)

  set(build ${CMAKE_BINARY_DIR}/manylinux/module${suffix})
  set(module ${build}/python3/_Elderpath${abi3_suffix})
  ExternalProject_Add(elderpath_manylinux${suffix}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${build}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/manylinux2014-${processor}.cmake
               -DELDERPATH_SYSROOT=${sysroot} -DCMAKE_BUILD_TYPE=Release
               -DELDERPATH_TESTS=OFF -DELDERPATH_PYTHON2=OFF -DSWIG_EXECUTABLE=${ELDERPATH_ABI3_SWIG}
               -DPython3_INCLUDE_DIR=${sysroot}${include} ${pythons}
    LIST_SEPARATOR ,
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${module} ${modules}
    DEPENDS manylinux_sysroot${suffix}
    BUILD_ALWAYS ON)
  set(platform manylinux2014_${processor}.manylinux_2_17_${processor})
  elderpath_wheel(${module} ${limited_tag}-abi3-${platform} elderpath_manylinux${suffix} wheel)
  set(${prefix}_SYSROOT ${sysroot} PARENT_SCOPE)
  set(${prefix}_MODULE ${module} PARENT_SCOPE)
  set(${prefix}_WHEEL ${wheel} PARENT_SCOPE)
endfunction()

elderpath_manylinux(x86_64)
set(manylinux_wheels ${ELDERPATH_MANYLINUX_WHEEL})
foreach(name IN LISTS ELDERPATH_WHEEL_PYTHONS)
  elderpath_wheel(${ELDERPATH_MANYLINUX_${name}_MODULE}
                  ${ELDERPATH_${name}_TAG}-manylinux2014_x86_64.manylinux_2_17_x86_64
                  elderpath_manylinux ELDERPATH_MANYLINUX_${name}_WHEEL)
  list(APPEND manylinux_wheels ${ELDERPATH_MANYLINUX_${name}_WHEEL})
endforeach()
# The stable-ABI wheels for the other processors whose rows prove one.
set(ELDERPATH_MANYLINUX_PROCESSORS)
foreach(processor IN LISTS ELDERPATH_OTHER_PROCESSORS)
  elderpath_python_rows(rows SYSTEM linux PROCESSOR ${processor} PROVES wheel)
  if(rows)
    elderpath_manylinux(${processor})
    list(APPEND ELDERPATH_MANYLINUX_PROCESSORS ${processor})
    list(APPEND manylinux_wheels ${ELDERPATH_MANYLINUX_${processor}_WHEEL})
  endif()
endforeach()
add_custom_target(manylinux_wheel ALL DEPENDS ${manylinux_wheels})

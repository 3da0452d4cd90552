# The Windows builds, cross-built on Linux with mingw-w64 for i686 and x86_64,
# each processor under ${CMAKE_BINARY_DIR}/windows/<processor>/:
#   python<XY>/  CPython 2.7, 3.11, the free-threaded 3.13 (python313t/) and
#                (for the tests) 3.13 for Windows, built from Debian's copies
#                of their source: the interpreters the module is built against
#                and tested in (test infrastructure, never shipped)
#   module2/     this very project, cross-built for Python 2.7: python2/_Elderpath.pyd
#                with elderpath.py beside it
#   module3/     the same for Python 3 on the stable ABI, against 3.11's headers
#                and python3.dll: python3/_Elderpath.pyd, for every Python 3 from 3.7
#   module3t/    the same for the free-threaded 3.13 alone, which has no stable
#                ABI: python3t/_Elderpath.cp313t-<platform>.pyd
#   programs/    the Windows test programs (tests/windows/programs)
# and the target windows_wheels, which packs each module into a wheel in dist/.
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/Fetch.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Swig.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Pyenv.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Wheel.cmake)

find_program(ELDERPATH_PATCH patch REQUIRED)

set(ELDERPATH_WINDOWS_PROCESSORS i686 x86_64)
# The interpreters, by version without its dot and "t" for a free-threaded
# one: 2.7, 3.11 and the free-threaded 3.13 to build against, and those that
# pythons.txt's Windows rows name to test in too.
set(ELDERPATH_WINDOWS_PYTHONS 27 311 313t)
if(ELDERPATH_TESTS)
  elderpath_python_rows(rows SYSTEM windows)
  foreach(row IN LISTS rows)
    elderpath_windows_python_name(${row} python)
    list(APPEND ELDERPATH_WINDOWS_PYTHONS ${python})
  endforeach()
  list(REMOVE_DUPLICATES ELDERPATH_WINDOWS_PYTHONS)
endif()
set(wheel_platform_i686 win32)
set(wheel_platform_x86_64 win_amd64)

# A source package's upstream tree, as sources.lock names it, fetched once into
# the download cache (outside the tree, so that pip's copy of the tree never
# carries it), then unpacked here and patched; a changed patch unpacks it afresh.
function(elderpath_source name package)
  elderpath_fetch(tarball ${package})
  set(patch ${ARGN})
  set(patch_step)
  if(patch)
    set(patch_step PATCH_COMMAND ${ELDERPATH_PATCH} -p1 --quiet -i ${patch})
  endif()
  ExternalProject_Add(${name}_source
    URL ${tarball}
    DOWNLOAD_EXTRACT_TIMESTAMP ON
    SOURCE_DIR ${CMAKE_BINARY_DIR}/windows/sources/${name}
    ${patch_step}
    CONFIGURE_COMMAND "" BUILD_COMMAND "" INSTALL_COMMAND "")
  if(patch)
    ExternalProject_Add_StepDependencies(${name}_source download ${patch})
  endif()
endfunction()

set(descriptions ${PROJECT_SOURCE_DIR}/tests/windows/python)
set(sources ${CMAKE_BINARY_DIR}/windows/sources)
elderpath_source(cpython27 python2.7 ${descriptions}/2.7/mingw.patch)
elderpath_source(cpython311 python3.11 ${descriptions}/3.11/mingw.patch)
elderpath_source(zlib zlib)
elderpath_source(libffi libffi)

# What each interpreter's build needs beyond its own source; a Python 3 runs
# its build scripts with a host Python of the same bytecode.
find_program(ELDERPATH_HOST_PYTHON311 python3.11 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(python27_sources cpython27_source)
set(python27_arguments -DCPYTHON_SOURCE=${sources}/cpython27)
set(python311_sources cpython311_source zlib_source libffi_source)
set(python311_arguments -DCPYTHON_SOURCE=${sources}/cpython311 -DZLIB_SOURCE=${sources}/zlib
                        -DLIBFFI_SOURCE=${sources}/libffi -DHOST_PYTHON=${ELDERPATH_HOST_PYTHON311})
elderpath_source(cpython313 python3.13 ${descriptions}/3.13/mingw.patch)
elderpath_pyenv_python(3.13 ELDERPATH_HOST_PYTHON313
  "The Windows CPython 3.13 makes its frozen modules with it.")
set(python313_sources cpython313_source zlib_source libffi_source)
set(python313_arguments -DCPYTHON_SOURCE=${sources}/cpython313 -DZLIB_SOURCE=${sources}/zlib
                        -DLIBFFI_SOURCE=${sources}/libffi -DHOST_PYTHON=${ELDERPATH_HOST_PYTHON313})
# The free-threaded 3.13 is the same description, built -DFREE_THREADED=ON.
set(python313t_sources ${python313_sources})
set(python313t_arguments ${python313_arguments} -DFREE_THREADED=ON)

# The two modules: Python 2.7's, and Python 3's on the stable ABI, built
# against 3.11 and linked against its python3.dll, which every Python 3 has.
# The SWIG for the latter is the host build's (cmake/Swig.cmake), made once.
elderpath_python3_swig(python3_swig)
set(module2_python 27)
set(module2_arguments -DELDERPATH_PYTHON3=OFF
  -DPython2_INCLUDE_DIR=<python>/include -DPython2_LIBRARY=<python>/libs/libpython27.dll.a)
set(module2_tag cp27-cp27m)
set(module2_suffix .pyd)
set(module3_python 311)
set(module3_arguments -DELDERPATH_PYTHON2=OFF -DSWIG_EXECUTABLE=${python3_swig}
  -DPython3_INCLUDE_DIR=<python>/include -DPython3_LIBRARY=<python>/libs/libpython311.dll.a)
elderpath_setting(limited-tag limited_tag)
set(module3_tag ${limited_tag}-abi3)
set(module3_suffix .pyd)
# The free-threaded one, for that Python alone (cmake/OnePython.cmake), with
# what the interpreter would say of itself.
set(module3t_python 313t)
set(module3t_suffix .cp313t-<platform>.pyd)
set(module3t_arguments -DELDERPATH_PYTHON2=OFF -DELDERPATH_PYTHON3=OFF
  -DELDERPATH_ONE_PYTHONS=Python3t -DSWIG_EXECUTABLE=${python3_swig}
  -DELDERPATH_Python3t_INCLUDE_DIR=<python>/include
  -DELDERPATH_Python3t_LIBRARY=<python>/libs/libpython313t.dll.a
  -DELDERPATH_Python3t_SUFFIX=${module3t_suffix})
set(module3t_tag cp313-cp313t)

set(wheels)
foreach(processor IN LISTS ELDERPATH_WINDOWS_PROCESSORS)
  set(root ${CMAKE_BINARY_DIR}/windows/${processor})
  set(cross -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${processor}.cmake
            -DCMAKE_BUILD_TYPE=Release)
  set(platform ${wheel_platform_${processor}})

  foreach(python IN LISTS ELDERPATH_WINDOWS_PYTHONS)
    string(REGEX REPLACE "^(.)([0-9]+)t?$" "\\1.\\2" version ${python})
    ExternalProject_Add(cpython${python}_${processor}
      SOURCE_DIR ${descriptions}/${version}
      BINARY_DIR ${root}/python${python}-build
      INSTALL_DIR ${root}/python${python}
      CMAKE_ARGS ${cross} ${python${python}_arguments} -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
      DEPENDS ${python${python}_sources}
      BUILD_ALWAYS ON
      LOG_INSTALL ON)
  endforeach()

  # FindPython cannot look into a Windows interpreter from here: it is handed
  # the headers and the import library instead.
  foreach(major IN ITEMS 2 3 3t)
    set(python ${module${major}_python})
    string(REPLACE "<platform>" ${platform} suffix ${module${major}_suffix})
    set(module ${root}/module${major}/python${major}/_Elderpath${suffix})
    set(arguments ${module${major}_arguments})
    list(TRANSFORM arguments REPLACE "<python>" ${root}/python${python})
    list(TRANSFORM arguments REPLACE "<platform>" ${platform})
    ExternalProject_Add(elderpath${major}_${processor}
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${root}/module${major}
      CMAKE_ARGS ${cross} -DELDERPATH_TESTS=OFF ${arguments}
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${module}
      DEPENDS cpython${python}_${processor}
      BUILD_ALWAYS ON)
    set(ELDERPATH_MODULE${major}_${processor} ${module})

    elderpath_wheel(${module} ${module${major}_tag}-${platform} elderpath${major}_${processor}
                    wheel)
    set(ELDERPATH_WHEEL${major}_${processor} ${wheel})
    list(APPEND wheels ${wheel})
  endforeach()

  ExternalProject_Add(windows_programs_${processor}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/windows/programs
    BINARY_DIR ${root}/programs
    CMAKE_ARGS ${cross}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endforeach()
add_custom_target(windows_wheels ALL DEPENDS ${wheels})

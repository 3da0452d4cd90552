# The Windows builds, cross-built on Linux with mingw-w64 for i686 and x86_64,
# each processor under ${CMAKE_BINARY_DIR}/windows/<processor>/:
#   python<XY>/  CPython 2.7 and 3.11 for Windows, built from Debian's copies of
#                their source: the interpreters the module is built against and
#                tested in (test infrastructure, never shipped)
#   module<XY>/  this very project, cross-built for that interpreter: the module
#                in python2/ or python3/
#   programs/    the Windows test programs (tests/windows)
# and the target windows_wheels, which packs each module into a wheel in dist/.
include(ExternalProject)

find_program(ELDERPATH_PATCH patch REQUIRED)

set(ELDERPATH_WINDOWS_PROCESSORS i686 x86_64)
set(ELDERPATH_WINDOWS_PYTHONS 27 311)
set(wheel_platform_i686 win32)
set(wheel_platform_x86_64 win_amd64)
file(STRINGS ${PROJECT_SOURCE_DIR}/setup.py version REGEX "^VERSION = ")
string(REGEX REPLACE "^VERSION = \"(.+)\"$" "\\1" ELDERPATH_VERSION "${version}")

# A source package's upstream tree, fetched once into the download cache
# (outside the tree, so that pip's copy of the tree never carries it), then
# unpacked here and patched; a changed patch unpacks it afresh.
function(elderpath_source name package suite)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-source ${package} ${suite}
                  OUTPUT_VARIABLE tarball OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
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
elderpath_source(cpython27 python2.7 bullseye ${descriptions}/2.7/mingw.patch)
elderpath_source(cpython311 python3.11 bookworm ${descriptions}/3.11/mingw.patch)
elderpath_source(zlib zlib bookworm)
elderpath_source(libffi libffi bookworm)

# What each interpreter's build needs beyond its own source; 3.11 runs its
# build scripts with a host Python of the same bytecode.
find_program(ELDERPATH_HOST_PYTHON311 python3.11 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(python27_description 2.7)
set(python27_sources cpython27_source)
set(python27_arguments -DCPYTHON_SOURCE=${sources}/cpython27)
set(python311_description 3.11)
set(python311_sources cpython311_source zlib_source libffi_source)
set(python311_arguments -DCPYTHON_SOURCE=${sources}/cpython311 -DZLIB_SOURCE=${sources}/zlib
                        -DLIBFFI_SOURCE=${sources}/libffi -DHOST_PYTHON=${ELDERPATH_HOST_PYTHON311})
# How the module is named and built for each.
set(python27_major 2)
set(python27_tag cp27-cp27m)
set(python27_init init_Elderpath)
set(python311_major 3)
set(python311_tag cp311-cp311)
set(python311_init PyInit__Elderpath)

set(wheels)
foreach(processor IN LISTS ELDERPATH_WINDOWS_PROCESSORS)
  set(root ${CMAKE_BINARY_DIR}/windows/${processor})
  set(cross -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${processor}.cmake
            -DCMAKE_BUILD_TYPE=Release)
  set(platform ${wheel_platform_${processor}})

  foreach(python IN LISTS ELDERPATH_WINDOWS_PYTHONS)
    set(major ${python${python}_major})
    ExternalProject_Add(cpython${python}_${processor}
      SOURCE_DIR ${descriptions}/${python${python}_description}
      BINARY_DIR ${root}/python${python}-build
      INSTALL_DIR ${root}/python${python}
      CMAKE_ARGS ${cross} ${python${python}_arguments} -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
      DEPENDS ${python${python}_sources}
      BUILD_ALWAYS ON
      LOG_INSTALL ON)

    # FindPython cannot look into a Windows interpreter from here: it is handed
    # the headers and the import library instead.
    if(major EQUAL 2)
      set(module ${root}/module${python}/python2/_Elderpath.pyd)
      set(pythons -DELDERPATH_PYTHON3=OFF)
    else()
      set(module ${root}/module${python}/python3/_Elderpath.cp${python}-${platform}.pyd)
      set(pythons -DELDERPATH_PYTHON2=OFF)
    endif()
    ExternalProject_Add(elderpath${python}_${processor}
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${root}/module${python}
      CMAKE_ARGS ${cross} -DELDERPATH_TESTS=OFF ${pythons}
                 -DPython${major}_INCLUDE_DIR=${root}/python${python}/include
                 -DPython${major}_LIBRARY=${root}/python${python}/libs/libpython${python}.dll.a
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${module}
      DEPENDS cpython${python}_${processor}
      BUILD_ALWAYS ON)
    set(ELDERPATH_MODULE${python}_${processor} ${module})

    # One wheel a module, with setup.py's version and metadata.
    set(tag ${python${python}_tag}-${platform})
    set(wheel ${CMAKE_BINARY_DIR}/dist/Elderpath-${ELDERPATH_VERSION}-${tag}.whl)
    add_custom_command(OUTPUT ${wheel}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${wheel}
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/pack-wheel ${module} ${tag} ${CMAKE_BINARY_DIR}/dist
      DEPENDS elderpath${python}_${processor} ${module} ${PROJECT_SOURCE_DIR}/setup.py
              ${PROJECT_SOURCE_DIR}/README.md
      VERBATIM)
    set(ELDERPATH_WHEEL${python}_${processor} ${wheel})
    list(APPEND wheels ${wheel})
  endforeach()

  ExternalProject_Add(windows_programs_${processor}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/windows
    BINARY_DIR ${root}/programs
    CMAKE_ARGS ${cross}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endforeach()
add_custom_target(windows_wheels ALL DEPENDS ${wheels})

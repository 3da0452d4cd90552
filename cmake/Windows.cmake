# The Windows builds, cross-built on Linux with mingw-w64 for i686 and x86_64,
# each processor under ${CMAKE_BINARY_DIR}/windows/<processor>/:
#   python27/  CPython 2.7 for Windows, built from Debian's copy of its source:
#              the interpreter the module is built against and tested in
#              (test infrastructure, never shipped)
#   module/    this very project, cross-built: python2/_Elderpath.pyd
#   programs/  the Windows test programs (tests/windows)
# and the target windows_wheels, which packs each module into a wheel in dist/.
include(ExternalProject)

find_program(ELDERPATH_PATCH patch REQUIRED)

# The interpreters' source, fetched once into the download cache (outside the
# tree, so that pip's copy of the tree never carries it), then unpacked and
# patched here.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-source python2.7 bullseye
                OUTPUT_VARIABLE cpython27_tarball OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(cpython27_description ${PROJECT_SOURCE_DIR}/tests/windows/python/2.7)
ExternalProject_Add(cpython27_source
  URL ${cpython27_tarball}
  DOWNLOAD_EXTRACT_TIMESTAMP ON
  SOURCE_DIR ${CMAKE_BINARY_DIR}/windows/cpython27-source
  PATCH_COMMAND ${ELDERPATH_PATCH} -p1 --quiet -i ${cpython27_description}/mingw.patch
  CONFIGURE_COMMAND "" BUILD_COMMAND "" INSTALL_COMMAND "")
# A changed patch unpacks the source afresh before it is applied.
ExternalProject_Add_StepDependencies(cpython27_source download ${cpython27_description}/mingw.patch)

set(ELDERPATH_WINDOWS_PROCESSORS i686 x86_64)
foreach(processor IN LISTS ELDERPATH_WINDOWS_PROCESSORS)
  set(root ${CMAKE_BINARY_DIR}/windows/${processor})
  set(cross -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${processor}.cmake
            -DCMAKE_BUILD_TYPE=Release)

  ExternalProject_Add(cpython27_${processor}
    SOURCE_DIR ${cpython27_description}
    BINARY_DIR ${root}/python27-build
    INSTALL_DIR ${root}/python27
    CMAKE_ARGS ${cross} -DCPYTHON_SOURCE=${CMAKE_BINARY_DIR}/windows/cpython27-source
               -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    DEPENDS cpython27_source
    BUILD_ALWAYS ON
    LOG_INSTALL ON)

  # FindPython cannot look into a Windows interpreter from here: it is handed
  # the headers and the import library instead.
  ExternalProject_Add(elderpath_${processor}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${root}/module
    CMAKE_ARGS ${cross} -DELDERPATH_TESTS=OFF -DELDERPATH_PYTHON3=OFF
               -DPython2_INCLUDE_DIR=${root}/python27/include
               -DPython2_LIBRARY=${root}/python27/libs/libpython27.dll.a
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${root}/module/python2/_Elderpath.pyd
    DEPENDS cpython27_${processor}
    BUILD_ALWAYS ON)

  ExternalProject_Add(windows_programs_${processor}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/windows
    BINARY_DIR ${root}/programs
    CMAKE_ARGS ${cross}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endforeach()

# One wheel a module, with setup.py's version and metadata:
# ${CMAKE_BINARY_DIR}/dist/Elderpath-<version>-cp27-cp27m-<platform>.whl.
file(STRINGS ${PROJECT_SOURCE_DIR}/setup.py version REGEX "^VERSION = ")
string(REGEX REPLACE "^VERSION = \"(.+)\"$" "\\1" ELDERPATH_VERSION "${version}")
set(wheel_platform_i686 win32)
set(wheel_platform_x86_64 win_amd64)
set(wheels)
foreach(processor IN LISTS ELDERPATH_WINDOWS_PROCESSORS)
  set(tag cp27-cp27m-${wheel_platform_${processor}})
  set(wheel ${CMAKE_BINARY_DIR}/dist/Elderpath-${ELDERPATH_VERSION}-${tag}.whl)
  set(module ${CMAKE_BINARY_DIR}/windows/${processor}/module/python2/_Elderpath.pyd)
  add_custom_command(OUTPUT ${wheel}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${wheel}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/pack-wheel ${module} ${tag} ${CMAKE_BINARY_DIR}/dist
    DEPENDS elderpath_${processor} ${module} ${PROJECT_SOURCE_DIR}/setup.py ${PROJECT_SOURCE_DIR}/README.md
    VERBATIM)
  set(ELDERPATH_WHEEL_${processor} ${wheel})
  list(APPEND wheels ${wheel})
endforeach()
add_custom_target(windows_wheels ALL DEPENDS ${wheels})

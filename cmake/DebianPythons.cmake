# CPython releases newer than pyenv's, from Debian testing's binary packages
# (no suite serves their source), run from the build tree: each unpacked with
# the same suite's C library and the libraries it loads into
# ${CMAKE_BINARY_DIR}/packages/python<series>/, its interpreter patched to load
# them alone, by the folder's loader and library path. It finds its prefix, the
# folder's usr/, as an installed one does. Their builds carry no ensurepip.
include(${CMAKE_CURRENT_LIST_DIR}/Fetch.cmake)

find_program(ELDERPATH_PATCHELF patchelf)
set(ELDERPATH_DEBIAN_PYTHON_LIBRARIES libc6 libssl3t64 libffi8 zlib1g libexpat1 libsqlite3-0
    liblzma5 libbz2-1.0 libncursesw6 libtinfo6 libreadline8t64 libuuid1 libgcc-s1 libstdc++6
    libzstd1 libmpdec4)

# Debian's Python of a release series (3.14, say), in out; stops, naming what
# to do and then the text given, where it cannot be had.
function(elderpath_debian_python series out)
  if(NOT ELDERPATH_PATCHELF)
    message(FATAL_ERROR "Debian's Python ${series} runs from the build tree once patchelf "
                        "points it at its own libraries: install patchelf (scripts/setup test). "
                        "${ARGN}")
  endif()
  elderpath_unpacked(python${series} root
    python${series}-minimal libpython${series}-minimal libpython${series}-stdlib
    python${series} libpython${series} ${ELDERPATH_DEBIAN_PYTHON_LIBRARIES} SUITE forky
    FIX "scripts/setup test fetches them. ${ARGN}")
  set(interpreter ${root}/usr/bin/python${series})
  set(libraries ${root}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  set(loader ${libraries}/ld-linux-x86-64.so.2)
  execute_process(COMMAND ${ELDERPATH_PATCHELF} --print-interpreter ${interpreter}
                  OUTPUT_VARIABLE patched OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT patched STREQUAL loader)
    execute_process(COMMAND ${ELDERPATH_PATCHELF} --set-interpreter ${loader}
                            --force-rpath --set-rpath ${libraries} ${interpreter}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(${out} ${interpreter} PARENT_SCOPE)
endfunction()

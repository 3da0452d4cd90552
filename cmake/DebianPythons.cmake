# CPython releases newer than pyenv's, from Debian testing's binary packages
# (no suite serves their source), run from the build tree: each unpacked with
# the same suite's C library and the libraries it loads into
# ${CMAKE_BINARY_DIR}/packages/python<series>/, its interpreter patched to load
# them alone, by the folder's loader and library path. It finds its prefix, the
# folder's usr/, as an installed one does. Their builds carry no ensurepip.
# Debian's PyPy, of trixie and of bookworm, runs from the build tree alike.
include(${CMAKE_CURRENT_LIST_DIR}/Fetch.cmake)

find_program(ELDERPATH_PATCHELF patchelf)
set(ELDERPATH_DEBIAN_PYTHON_LIBRARIES libc6 libssl3t64 libffi8 zlib1g libexpat1 libsqlite3-0
    liblzma5 libbz2-1.0 libncursesw6 libtinfo6 libreadline8t64 libuuid1 libgcc-s1 libstdc++6
    libzstd1 libmpdec4)

# Stops, naming what to install and then the text given, without patchelf.
function(elderpath_need_patchelf python text)
  if(NOT ELDERPATH_PATCHELF)
    message(FATAL_ERROR "${python} runs from the build tree once patchelf points it at its "
                        "own libraries: install patchelf (scripts/setup test). ${text}")
  endif()
endfunction()

# The loader (empty where no C library is among them) and the library path,
# folders joined by ":", of packages unpacked into root, in loader and
# libraries: elderpath_unpacked_libraries(root processor loader libraries). A
# suite that has not merged /usr keeps some libraries in lib/.
function(elderpath_unpacked_libraries root processor loader libraries)
  set(folders)
  set(found)
  foreach(folder IN ITEMS usr/lib lib)
    set(folder ${root}/${folder}/${ELDERPATH_PROCESSOR_${processor}_LIBRARIES})
    if(IS_DIRECTORY ${folder})
      list(APPEND folders ${folder})
    endif()
    if(NOT found AND EXISTS ${folder}/${ELDERPATH_PROCESSOR_${processor}_LOADER})
      set(found ${folder}/${ELDERPATH_PROCESSOR_${processor}_LOADER})
    endif()
  endforeach()
  list(JOIN folders ":" folders)
  set(${loader} ${found} PARENT_SCOPE)
  set(${libraries} ${folders} PARENT_SCOPE)
endfunction()

# Points the interpreter unpacked into root at the libraries unpacked beside it:
# its library path, and, where a C library is among them, its loader. The
# packages are of this machine's processor, or of the one given after root
# (and a cross build knows no library architecture).
function(elderpath_patch_interpreter interpreter root)
  set(processor x86_64)
  if(ARGN)
    set(processor ${ARGN})
  endif()
  elderpath_unpacked_libraries(${root} ${processor} loader libraries)
  set(patch --force-rpath --set-rpath ${libraries})
  set(print --print-rpath)
  if(loader)
    list(PREPEND patch --set-interpreter ${loader})
    set(print --print-interpreter)
    set(wanted ${loader})
  else()
    set(wanted ${libraries})
  endif()
  execute_process(COMMAND ${ELDERPATH_PATCHELF} ${print} ${interpreter}
                  OUTPUT_VARIABLE patched OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT patched STREQUAL wanted)
    execute_process(COMMAND ${ELDERPATH_PATCHELF} ${patch} ${interpreter}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endfunction()

# The binary packages of sources.lock that a suite gives of the source
# packages named (or of every one, where none is named), for this machine or
# the architecture given, in out:
# elderpath_lock_packages(out <suite> [<source>...] [ARCHITECTURE <architecture>]).
function(elderpath_lock_packages out suite)
  cmake_parse_arguments(PARSE_ARGV 2 lock "" "ARCHITECTURE" "")
  if(NOT lock_ARCHITECTURE)
    set(lock_ARCHITECTURE -)
  endif()
  set(lock ${PROJECT_SOURCE_DIR}/sources.lock)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lock})
  file(STRINGS ${lock} rows REGEX "^binary ")
  set(packages)
  foreach(line IN LISTS rows)
    string(REGEX REPLACE " +" ";" fields "${line}")
    list(GET fields 1 package)
    list(GET fields 2 row_suite)
    list(GET fields 4 source)
    list(GET fields 5 architecture)
    if(row_suite STREQUAL suite AND architecture STREQUAL lock_ARCHITECTURE
       AND (NOT lock_UNPARSED_ARGUMENTS OR source IN_LIST lock_UNPARSED_ARGUMENTS))
      list(APPEND packages ${package})
    endif()
  endforeach()
  set(${out} ${packages} PARENT_SCOPE)
endfunction()

# Debian's CPython of a table row from a suite (testing's 3.14, say), in out;
# stops, naming what to do and then the text given, where it cannot be had.
function(elderpath_debian_python row out)
  set(series ${ELDERPATH_PYTHON_${row}_VERSION})
  set(suite ${ELDERPATH_PYTHON_${row}_FROM})
  elderpath_need_patchelf("Debian's Python ${series}" "${ARGN}")
  elderpath_lock_packages(packages ${suite} ${ELDERPATH_PYTHON_${row}_LOCK})
  elderpath_unpacked(python${series} root ${packages} ${ELDERPATH_DEBIAN_PYTHON_LIBRARIES}
    SUITE ${suite} FIX "scripts/setup test fetches them. ${ARGN}")
  set(interpreter ${root}/usr/bin/python${series})
  elderpath_patch_interpreter(${interpreter} ${root})
  set(${out} ${interpreter} PARENT_SCOPE)
endfunction()

# Debian's PyPy 3 of a suite (trixie's 7.3 for 3.11, bookworm's 7.3 for 3.9) in out, as
# for elderpath_debian_python: trixie's with that suite's C library and the
# libraries it loads, bookworm's with this machine's.
set(ELDERPATH_PYPY_LIBRARIES libc6 libgcc-s1 libstdc++6 libffi8 libexpat1 libbz2-1.0 liblzma5
    libgdbm6t64 libncursesw6 libtinfo6 libsqlite3-0 libssl3t64 libzstd1 zlib1g)
function(elderpath_debian_pypy suite out)
  elderpath_need_patchelf("Debian ${suite}'s PyPy" "${ARGN}")
  set(libraries)
  if(suite STREQUAL "trixie")
    set(libraries ${ELDERPATH_PYPY_LIBRARIES})
  endif()
  elderpath_lock_packages(packages ${suite} pypy3)
  elderpath_unpacked(pypy3-${suite} root ${packages} ${libraries} SUITE ${suite}
    FIX "scripts/setup test fetches them. ${ARGN}")
  file(GLOB interpreter ${root}/usr/bin/pypy3.*)
  elderpath_patch_interpreter(${interpreter} ${root})
  set(${out} ${interpreter} PARENT_SCOPE)
endfunction()

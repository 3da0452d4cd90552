# Debian packages, as sources.lock names them, fetched by scripts/fetch into the
# download cache at configure.

# What scripts/fetch gives for each package named (a source package's tarball,
# a binary package's .deb), in out: elderpath_fetch(out <package>... [SUITE
# <suite>] [ARCHITECTURE <architecture>] [FIX <text>]). SUITE is needed where
# the lock names a package in more than one; ARCHITECTURE names another
# processor's packages (i386, arm64), and needs SUITE. A fetch that fails stops
# the configure with its reason, and the fix given.
function(elderpath_fetch out)
  cmake_parse_arguments(PARSE_ARGV 1 fetch "" "SUITE;ARCHITECTURE;FIX" "")
  set(fetched)
  foreach(package IN LISTS fetch_UNPARSED_ARGUMENTS)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch ${package} ${fetch_SUITE}
                            ${fetch_ARCHITECTURE}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Could not fetch ${package} (scripts/fetch says why, above). "
                          "${fetch_FIX}")
    endif()
    list(APPEND fetched ${path})
  endforeach()
  set(${out} ${fetched} PARENT_SCOPE)
endfunction()

# The binary packages named, fetched and unpacked into the folder of the given
# name under ${CMAKE_BINARY_DIR}/packages/, whose path is set in out; unpacked
# anew when the packages change. The packages, SUITE, ARCHITECTURE and FIX as
# for elderpath_fetch.
function(elderpath_unpacked name out)
  elderpath_fetch(debs ${ARGN})
  set(folder ${CMAKE_BINARY_DIR}/packages/${name})
  set(unpacked)
  if(EXISTS ${folder}/.debs)
    file(READ ${folder}/.debs unpacked)
  endif()
  if(NOT unpacked STREQUAL "${debs}")
    file(REMOVE_RECURSE ${folder})
    file(MAKE_DIRECTORY ${folder})
    foreach(deb IN LISTS debs)
      execute_process(COMMAND dpkg-deb -x ${deb} ${folder} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(WRITE ${folder}/.debs "${debs}")
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

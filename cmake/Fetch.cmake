# Binary packages of Debian, as sources.lock names them, fetched by
# scripts/fetch into the download cache at configure.

# The .debs of the packages named, each from suite, in out. A fetch that fails
# stops the configure with its reason, and with the fix given after the
# packages (after FIX), if any.
function(elderpath_fetch out suite)
  cmake_parse_arguments(PARSE_ARGV 2 fetch "" "FIX" "")
  set(debs)
  foreach(package IN LISTS fetch_UNPARSED_ARGUMENTS)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch ${package} ${suite}
                    OUTPUT_VARIABLE deb OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Could not fetch ${package} from ${suite} (scripts/fetch says why, "
                          "above). ${fetch_FIX}")
    endif()
    list(APPEND debs ${deb})
  endforeach()
  set(${out} ${debs} PARENT_SCOPE)
endfunction()

# The packages named, each from suite, fetched and unpacked into the folder of
# the given name under ${CMAKE_BINARY_DIR}/packages/, whose path is set in out;
# unpacked anew when the packages change. FIX as for elderpath_fetch.
function(elderpath_unpacked name out suite)
  elderpath_fetch(debs ${suite} ${ARGN})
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

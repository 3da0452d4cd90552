# Finds SWIG as setup.py does, by the names swig4.0 then swig, and holds it to
# the rule both routes share: SWIG 4.0 or 4.1 when the module is built for
# Python 2.7 (later releases drop Python 2), 4.0 or later for Python 3 alone.
#
# Run as a script, it checks one SWIG and stops with the message a build would:
#   cmake -DSWIG_EXECUTABLE=<swig> -DELDERPATH_PYTHON2=ON|OFF -P cmake/Swig.cmake

function(elderpath_check_swig swig python2)
  if(NOT swig)
    message(FATAL_ERROR "No SWIG found (as swig4.0 or swig): install SWIG 4.1 (Debian's 'swig') "
                        "or name one with SWIG_EXECUTABLE.")
  endif()
  execute_process(COMMAND ${swig} -version OUTPUT_VARIABLE output ERROR_QUIET
                  RESULT_VARIABLE ignored)
  if(NOT output MATCHES "SWIG Version ([0-9]+(\\.[0-9]+)*)")
    message(FATAL_ERROR "${swig} is not SWIG: its -version names no SWIG version.")
  endif()
  set(version ${CMAKE_MATCH_1})
  if(python2 AND (version VERSION_LESS 4.0 OR version VERSION_GREATER_EQUAL 4.2))
    message(FATAL_ERROR "SWIG ${version} found (${swig}), but the binding for Python 2.7 needs "
                        "SWIG 4.0 or 4.1: later releases drop Python 2.")
  elseif(version VERSION_LESS 4.0)
    message(FATAL_ERROR "SWIG ${version} found (${swig}), but the binding needs SWIG 4.0 or later.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  elderpath_check_swig("${SWIG_EXECUTABLE}" ${ELDERPATH_PYTHON2})
  return()
endif()

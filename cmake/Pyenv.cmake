# pyenv's newest Python of a release series (3.13, say), in out: the build
# tests the Python 3 module in each from 3.7 on, and makes Windows CPython
# 3.13's frozen modules with 3.13. Stops, naming what to install, without it.
function(elderpath_pyenv_python series out)
  execute_process(COMMAND pyenv root OUTPUT_VARIABLE root OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(NOT root)
    set(root $ENV{HOME}/.pyenv)
  endif()
  file(GLOB interpreters ${root}/versions/${series}.*/bin/python${series})
  list(SORT interpreters COMPARE NATURAL ORDER DESCENDING)
  if(NOT interpreters)
    message(FATAL_ERROR "No Python ${series} in pyenv (${root}): install it with "
                        "'pyenv install ${series}'. ${ARGN}")
  endif()
  list(GET interpreters 0 interpreter)
  set(${out} ${interpreter} PARENT_SCOPE)
endfunction()

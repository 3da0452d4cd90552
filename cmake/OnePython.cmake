# The Pythons that the stable ABI does not serve, for each of which the module
# is built alone: the stable-ABI binding, compiled without Py_LIMITED_API.
#   Python3t  a free-threaded CPython 3.13, which has no limited API:
#             scripts/build-python builds it from the locked tarball into the
#             download cache
#   PyPy3     a suite's PyPy, whose C API lacks calls that the stable-ABI
#             binding makes: unpacked into the build tree (DebianPythons.cmake)
# each where pythons.txt's row of its kind that proves the module takes it from.
# Each is the interpreter that ELDERPATH_<name>_EXECUTABLE names, else that one,
# for the module's target Elderpath_<name> (in lower case) in
# ${CMAKE_BINARY_DIR}/<name>/ (lower case too).
include(${CMAKE_CURRENT_LIST_DIR}/DebianPythons.cmake)

# A free-threaded CPython 3.13 of the kind given (free-threaded, or
# thread-sanitizer), built once into the download cache, in out.
function(elderpath_free_threaded_python kind out)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-python ${kind}
                  OUTPUT_VARIABLE interpreter OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not build a free-threaded CPython 3.13 (scripts/build-python "
                        "says why, above). ${ARGN}")
  endif()
  set(${out} ${interpreter} PARENT_SCOPE)
endfunction()

# What the module for the Python named (Python3t, PyPy3, or Python3tsan for a
# free-threaded CPython whose interpreter is given) is built with, in the
# caller's scope: ELDERPATH_<name>_EXECUTABLE, where not given, and from it
# _INCLUDE_DIR (its headers), _SUFFIX (the module's, EXT_SUFFIX), _VERSION (its
# language's, 3.13), _TAG (a wheel's interpreter and ABI tags, cp313-cp313t),
# _WHEEL (the tag that tells its wheel's tests from the others', cp313t, pp311)
# and _LABEL, which names its tests (Python3.13t, PyPy3.11). A Windows build,
# which cannot run its interpreter, is given _INCLUDE_DIR, _SUFFIX and
# _LIBRARY, the import library of the Python's DLL, and needs no more.
macro(elderpath_one_python name)
  if(NOT ELDERPATH_${name}_INCLUDE_DIR OR NOT ELDERPATH_${name}_SUFFIX)
    elderpath_one_python_asked(${name})
  endif()
endmacro()

macro(elderpath_one_python_asked name)
  if(NOT ELDERPATH_${name}_EXECUTABLE)
    # Where its row of pythons.txt takes it from.
    set(from)
    foreach(kind IN ITEMS freethreaded pypy)
      if("${name}" STREQUAL "${ELDERPATH_ONE_PYTHON_${kind}}")
        elderpath_python_rows(rows KIND ${kind} SYSTEM linux PROVES module)
        list(GET rows 0 row)
        set(from ${ELDERPATH_PYTHON_${row}_FROM})
      endif()
    endforeach()
    if(from STREQUAL "built")
      elderpath_free_threaded_python(free-threaded ELDERPATH_${name}_EXECUTABLE)
    elseif(from)
      elderpath_debian_pypy(${from} ELDERPATH_${name}_EXECUTABLE)
    else()
      message(FATAL_ERROR "ELDERPATH_ONE_PYTHONS names ${name}: only Python3t and PyPy3 are "
                          "known, each where a row of pythons.txt proves its module.")
    endif()
  endif()
  execute_process(COMMAND ${ELDERPATH_${name}_EXECUTABLE} -c [[
import sys, sysconfig
version = "%d%d" % sys.version_info[:2]
if sys.implementation.name == "pypy":
    tag = "pp%s-%s" % (version, sysconfig.get_config_var("SOABI").replace("-", "_"))
    wheel = "pp" + version
else:
    tag = "cp%s-cp%st" % (version, version)
    wheel = "cp%st" % version
print(sysconfig.get_paths()["include"])
print(sysconfig.get_config_var("EXT_SUFFIX"))
print("%d.%d" % sys.version_info[:2])
print(tag)
print(wheel)
]] OUTPUT_VARIABLE one_python OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" one_python "${one_python}")
  list(GET one_python 0 ELDERPATH_${name}_INCLUDE_DIR)
  list(GET one_python 1 ELDERPATH_${name}_SUFFIX)
  list(GET one_python 2 ELDERPATH_${name}_VERSION)
  list(GET one_python 3 ELDERPATH_${name}_TAG)
  list(GET one_python 4 ELDERPATH_${name}_WHEEL)
  if("${name}" MATCHES "^PyPy")
    set(ELDERPATH_${name}_LABEL PyPy${ELDERPATH_${name}_VERSION})
  else()
    set(ELDERPATH_${name}_LABEL Python${ELDERPATH_${name}_VERSION}t)
  endif()
endmacro()

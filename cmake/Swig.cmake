# Holds SWIG to the one rule that both build routes (CMake and setup.py) hold it
# to, swig-rule.txt beside this file: which SWIG builds which module for each
# Python the module is built for.
#
# Run as a script, it judges one SWIG and says what a build would:
#   cmake -DSWIG_EXECUTABLE=<swig> -DELDERPATH_PYTHON=2|3 -P cmake/Swig.cmake

include(${CMAKE_CURRENT_LIST_DIR}/Fetch.cmake)
set(ELDERPATH_SWIG_RULE ${CMAKE_CURRENT_LIST_DIR}/swig-rule.txt)

# The rule's lines of the given kind (names, builds, refuse, ...) and, for those
# that have one, Python (2 or 3), each with its fields after those joined by
# "|", in out.
function(elderpath_swig_rule kind python out)
  set(prefix "${kind} | ")
  if(python)
    string(APPEND prefix "${python} | ")
  endif()
  file(STRINGS ${ELDERPATH_SWIG_RULE} lines)
  set(found)
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${prefix}" at)
    if(at EQUAL 0)
      string(LENGTH "${prefix}" length)
      string(SUBSTRING "${line}" ${length} -1 fields)
      string(REPLACE " | " "|" fields "${fields}")
      list(APPEND found "${fields}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The rule's message of the given kind, for the given Python's SWIG, filled
# in, in out.
function(elderpath_swig_message kind python swig version out)
  if(kind STREQUAL "refuse")
    elderpath_swig_rule(${kind} ${python} text)
  else()
    elderpath_swig_rule(${kind} "" text)
  endif()
  if(python EQUAL 3)
    set(setting "-DELDERPATH_PYTHON3_SWIG=...")
  else()
    set(setting "-DSWIG_EXECUTABLE=...")
  endif()
  foreach(field IN ITEMS swig version setting)
    string(REPLACE "{${field}}" "${${field}}" text "${text}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The version that SWIG at path reports, in out; stops when it reports none.
function(elderpath_swig_version swig python out)
  execute_process(COMMAND ${swig} -version OUTPUT_VARIABLE output ERROR_QUIET
                  RESULT_VARIABLE ignored)
  if(NOT output MATCHES "SWIG Version ([0-9]+(\\.[0-9]+)*)")
    elderpath_swig_message(unknown ${python} ${swig} "" refusal)
    message(FATAL_ERROR "${refusal}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# What SWIG at path builds for the given Python (2 or 3), in out: "python2",
# "abi3" or "bound"; stops where it builds nothing.
function(elderpath_judge_swig swig python out)
  if(NOT swig)
    elderpath_swig_message(missing ${python} "" "" message)
    message(FATAL_ERROR "${message}")
  endif()
  elderpath_swig_version(${swig} ${python} version)
  elderpath_swig_rule(builds ${python} rules)
  foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" rule "${rule}")
    list(GET rule 0 lowest)
    list(GET rule 1 past)
    list(GET rule 2 builds)
    if(version VERSION_GREATER_EQUAL lowest AND (past STREQUAL "-" OR version VERSION_LESS past))
      set(${out} ${builds} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  elderpath_swig_message(refuse ${python} ${swig} ${version} refusal)
  message(FATAL_ERROR "${refusal}")
endfunction()

# The lowest SWIG that builds the stable-ABI module, by the rule, in out.
function(elderpath_abi3_swig_version out)
  elderpath_swig_rule(builds 3 rules)
  foreach(rule IN LISTS rules)
    if(rule MATCHES "^([^|]+)\\|[^|]+\\|abi3$")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The SWIG that builds the stable-ABI module, in out: ELDERPATH_PYTHON3_SWIG
# where given (it must be one that builds it), else SWIG_EXECUTABLE where that
# builds it, else Debian testing's SWIG, which the lock names. No suite serves
# its source, and it needs a newer C library than this machine's: it is unpacked
# into the build tree with that suite's C library, and run by that library's
# loader through ${CMAKE_BINARY_DIR}/swig/bin/swig. It is native even in a cross
# build.
function(elderpath_python3_swig out)
  if(ELDERPATH_PYTHON3_SWIG)
    elderpath_judge_swig(${ELDERPATH_PYTHON3_SWIG} 3 outcome)
    if(NOT outcome STREQUAL "abi3")
      elderpath_abi3_swig_version(lowest)
      message(FATAL_ERROR "ELDERPATH_PYTHON3_SWIG (${ELDERPATH_PYTHON3_SWIG}) is older than "
                          "${lowest}, so it cannot build the module on the stable ABI: name a "
                          "SWIG ${lowest} or later, or leave it unset for the build to take "
                          "Debian testing's.")
    endif()
    set(${out} ${ELDERPATH_PYTHON3_SWIG} PARENT_SCOPE)
    return()
  endif()
  if(SWIG_EXECUTABLE)
    elderpath_judge_swig(${SWIG_EXECUTABLE} 3 outcome)
    if(outcome STREQUAL "abi3")
      set(${out} ${SWIG_EXECUTABLE} PARENT_SCOPE)
      return()
    endif()
  endif()

  elderpath_unpacked(swig root swig libpcre2-8-0 libc6 libgcc-s1 libstdc++6 SUITE forky
    FIX "scripts/setup test fetches them, or name a SWIG with -DELDERPATH_PYTHON3_SWIG=...")
  file(GLOB loader ${root}/usr/lib/*/ld-linux*.so.2)
  get_filename_component(libraries ${loader} DIRECTORY)
  file(GLOB library ${root}/usr/share/swig/*)
  set(swig ${CMAKE_BINARY_DIR}/swig/bin/swig)
  set(script "#!/bin/sh
# Debian testing's SWIG, run with that suite's C library by its loader, with its
# own library of interface files: all unpacked into ${root}.
export SWIG_LIB='${library}'
exec '${loader}' --library-path '${libraries}' '${root}/usr/bin/swig' \"$@\"
")
  set(written)
  if(EXISTS ${swig})
    file(READ ${swig} written)
  endif()
  if(NOT written STREQUAL script)
    file(WRITE ${swig} "${script}")
    file(CHMOD ${swig} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  set(${out} ${swig} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  elderpath_judge_swig("${SWIG_EXECUTABLE}" ${ELDERPATH_PYTHON} outcome)
  message(STATUS "${outcome}")
  return()
endif()
elderpath_swig_rule(names "" names)
separate_arguments(names)
find_program(SWIG_EXECUTABLE NAMES ${names})

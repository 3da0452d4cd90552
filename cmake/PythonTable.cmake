# The table of the Pythons that the tests run, pythons.txt, read once: each
# row's columns in ELDERPATH_PYTHON_<row>_<COLUMN> (KIND, VERSION, SYSTEM,
# PROCESSOR, RUNS, FROM, PROVES, TIER, LOCK), a list column as a CMake list,
# for each row of ELDERPATH_PYTHON_ROWS. ELDERPATH_TIER leaves out the rows of
# the default tier, with what they would set up, where it is quick.
include_guard(GLOBAL)
set(ELDERPATH_TIER default CACHE STRING
    "The tier of the table's Pythons to set up and test: quick, or default (every row)")
set_property(CACHE ELDERPATH_TIER PROPERTY STRINGS quick default)

set(table ${CMAKE_CURRENT_LIST_DIR}/../pythons.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
file(STRINGS ${table} rows REGEX "^[^#]")
set(columns KIND VERSION SYSTEM PROCESSOR RUNS FROM PROVES TIER LOCK)
set(ELDERPATH_PYTHON_ROWS)
set(row 0)
foreach(line IN LISTS rows)
  string(REGEX REPLACE " +" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 9)
    message(FATAL_ERROR "pythons.txt: '${line}' has ${count} columns, not 9")
  endif()
  list(GET fields 7 tier)
  if(ELDERPATH_TIER STREQUAL "quick" AND NOT tier STREQUAL "quick")
    continue()
  endif()
  foreach(column IN LISTS columns)
    list(POP_FRONT fields value)
    string(REPLACE "," ";" ELDERPATH_PYTHON_${row}_${column} "${value}")
  endforeach()
  list(APPEND ELDERPATH_PYTHON_ROWS ${row})
  math(EXPR row "${row} + 1")
endforeach()

# The name of the module for each kind of Python that the stable ABI does not
# serve, built for that Python alone (cmake/OnePython.cmake).
set(ELDERPATH_ONE_PYTHON_freethreaded Python3t)
set(ELDERPATH_ONE_PYTHON_pypy PyPy3)

# The rows, in the table's order, whose columns hold the values given, in out:
# elderpath_python_rows(out COLUMN value [COLUMN value]...). A list column
# holds a value that is one of its items.
function(elderpath_python_rows out)
  set(found)
  foreach(row IN LISTS ELDERPATH_PYTHON_ROWS)
    set(pairs ${ARGN})
    set(holds TRUE)
    while(pairs)
      list(POP_FRONT pairs column value)
      if(NOT value IN_LIST ELDERPATH_PYTHON_${row}_${column})
        set(holds FALSE)
      endif()
    endwhile()
    if(holds)
      list(APPEND found ${row})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The names of the modules for one Python (Python3t, PyPy3) of each kind whose
# Linux row proves what is given (module, wheel), in out.
function(elderpath_one_python_names out proves)
  set(names)
  foreach(kind IN ITEMS freethreaded pypy)
    elderpath_python_rows(rows KIND ${kind} SYSTEM linux PROVES ${proves})
    if(rows)
      list(APPEND names ${ELDERPATH_ONE_PYTHON_${kind}})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The versions of the rows that hold the values given, each once, in out.
function(elderpath_python_versions out)
  elderpath_python_rows(rows ${ARGN})
  set(versions)
  foreach(row IN LISTS rows)
    list(APPEND versions ${ELDERPATH_PYTHON_${row}_VERSION})
  endforeach()
  list(REMOVE_DUPLICATES versions)
  set(${out} ${versions} PARENT_SCOPE)
endfunction()

# The name of a Windows row's interpreter folder, python<name> (27, 313t), in out.
function(elderpath_windows_python_name row out)
  string(REPLACE "." "" name ${ELDERPATH_PYTHON_${row}_VERSION})
  if(ELDERPATH_PYTHON_${row}_KIND STREQUAL "freethreaded")
    string(APPEND name t)
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Processors.cmake)

# The row of pythons.txt on Linux for another processor, which proves its
# wheel, in out; stops where there is none or more than one.
function(elderpath_processor_row processor out)
  elderpath_python_rows(rows SYSTEM linux PROCESSOR ${processor} PROVES wheel)
  list(LENGTH rows count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "pythons.txt has ${count} rows on Linux for ${processor} that prove "
                        "its wheel, where its tests take one")
  endif()
  set(${out} ${rows} PARENT_SCOPE)
endfunction()

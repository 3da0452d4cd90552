# Finds SWIG and the Pythons the module is built for: Python 2.7 unless
# ELDERPATH_PYTHON2 is off, Python 3 unless ELDERPATH_PYTHON3 is off.

option(ELDERPATH_PYTHON2 "Build the module for Python 2.7" ON)
option(ELDERPATH_PYTHON3 "Build the module for Python 3" ON)
if(NOT ELDERPATH_PYTHON2 AND NOT ELDERPATH_PYTHON3)
  message(FATAL_ERROR "ELDERPATH_PYTHON2 and ELDERPATH_PYTHON3 are both off: no module to build.")
endif()

# A cross build has no interpreter to run: it is handed the target's headers
# and import library (Python<N>_INCLUDE_DIR, Python<N>_LIBRARY).
set(python_components Interpreter Development.Module)
if(CMAKE_CROSSCOMPILING)
  set(python_components Development.Module)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Swig.cmake)
find_program(SWIG_EXECUTABLE NAMES swig4.0 swig)
elderpath_check_swig("${SWIG_EXECUTABLE}" ${ELDERPATH_PYTHON2})
find_package(SWIG 4.0 REQUIRED COMPONENTS python)

if(ELDERPATH_PYTHON2)
  # pyenv keeps Python 2.7 off the search path: take the one scripts/python2 runs.
  if(NOT Python2_ROOT_DIR AND NOT Python2_EXECUTABLE AND NOT WIN32)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/python2 -c "import sys; print(sys.executable)"
                    OUTPUT_VARIABLE Python2_EXECUTABLE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  find_package(Python2 2.7 EXACT COMPONENTS ${python_components})
  if(NOT Python2_FOUND)
    message(FATAL_ERROR
      "No Python 2.7 with its headers was found. Install pyenv's (pyenv install 2.7.18), "
      "name one with -DPython2_EXECUTABLE=..., or build for Python 3 alone with "
      "-DELDERPATH_PYTHON2=OFF.")
  endif()
endif()

if(ELDERPATH_PYTHON3)
  find_package(Python3 REQUIRED COMPONENTS ${python_components})
endif()

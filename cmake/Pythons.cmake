# Finds SWIG and the Pythons the module is built for: 2.7 always, and 3 unless
# ELDERPATH_PYTHON3 is off.

find_package(SWIG 4.0 REQUIRED COMPONENTS python)
if(SWIG_VERSION VERSION_GREATER_EQUAL 4.2)
  message(FATAL_ERROR
    "SWIG ${SWIG_VERSION} is newer than 4.1, the last release this module's Python 2.7 "
    "binding is built with: newer releases drop Python 2. Install SWIG 4.1 (Debian 12's "
    "'swig' package) or point SWIG_EXECUTABLE at one.")
endif()

# pyenv keeps Python 2.7 off the search path: take the one scripts/python2 runs.
if(NOT Python2_ROOT_DIR AND NOT Python2_EXECUTABLE AND NOT WIN32)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/python2 -c "import sys; print(sys.executable)"
                  OUTPUT_VARIABLE Python2_EXECUTABLE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# A cross build has no interpreter to run: it is handed the target's headers
# and import library (Python2_INCLUDE_DIR, Python2_LIBRARY).
if(CMAKE_CROSSCOMPILING)
  find_package(Python2 2.7 EXACT REQUIRED COMPONENTS Development.Module)
else()
  find_package(Python2 2.7 EXACT REQUIRED COMPONENTS Interpreter Development.Module)
endif()

option(ELDERPATH_PYTHON3 "Build the module for Python 3 too" ON)
if(ELDERPATH_PYTHON3)
  find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
endif()

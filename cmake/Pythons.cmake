# Finds SWIG and the Pythons the module is built for: 2.7 always, and 3 unless
# ELDERPATH_PYTHON3 is off.

find_package(SWIG 4.0 REQUIRED COMPONENTS python)
if(SWIG_VERSION VERSION_GREATER_EQUAL 4.2)
  message(FATAL_ERROR
    "SWIG ${SWIG_VERSION} is newer than 4.1, the last release this module's Python 2.7 "
    "binding is built with: newer releases drop Python 2. Install SWIG 4.1 (Debian 12's "
    "'swig' package) or point SWIG_EXECUTABLE at one.")
endif()

# pyenv keeps Python 2.7 off the search path: point FindPython2 at its newest 2.7.
if(NOT Python2_ROOT_DIR AND NOT Python2_EXECUTABLE)
  find_program(ELDERPATH_PYENV pyenv PATHS "$ENV{PYENV_ROOT}/bin" "$ENV{HOME}/.pyenv/bin")
  if(ELDERPATH_PYENV)
    execute_process(COMMAND "${ELDERPATH_PYENV}" root
                    OUTPUT_VARIABLE pyenv_root OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(GLOB pyenv_pythons LIST_DIRECTORIES true "${pyenv_root}/versions/2.7*")
    list(SORT pyenv_pythons COMPARE NATURAL)
    list(POP_BACK pyenv_pythons Python2_ROOT_DIR)
  endif()
endif()
find_package(Python2 2.7 EXACT REQUIRED COMPONENTS Interpreter Development.Module)

option(ELDERPATH_PYTHON3 "Build the module for Python 3 too" ON)
if(ELDERPATH_PYTHON3)
  find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
endif()

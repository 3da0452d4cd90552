# The one rule both build routes (CMake and setup.py) hold SWIG to, for each
# Python the module is built for:
#   Python 2.7  SWIG 4.0 or 4.1: later releases drop Python 2.
#   Python 3    SWIG 4.2 or later gives the module on the stable ABI, which
#               loads in every Python 3 from 3.7; 4.0 and 4.1 cannot generate
#               it, and give a module bound to the running Python, which only
#               setup.py still makes. CMake builds SWIG 4.3 from source instead.
# Both search by the names swig4.0, then swig.
#
# Run as a script, it judges one SWIG and says what a build would:
#   cmake -DSWIG_EXECUTABLE=<swig> -DELDERPATH_PYTHON=2|3 -P cmake/Swig.cmake

# The version that SWIG at path reports, in out; stops when it reports none,
# saying what else to do (ARGN).
function(elderpath_swig_version swig out)
  execute_process(COMMAND ${swig} -version OUTPUT_VARIABLE output ERROR_QUIET
                  RESULT_VARIABLE ignored)
  if(NOT output MATCHES "SWIG Version ([0-9]+(\\.[0-9]+)*)")
    message(FATAL_ERROR "${swig} is not SWIG: its -version names no SWIG version. ${ARGN}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# What SWIG at path builds for the given Python (2 or 3), in out: "python2",
# "abi3" (the stable-ABI module) or "bound" (a module for the running Python 3
# alone); stops where it builds nothing, naming the cache variable that names
# another.
function(elderpath_judge_swig swig python out)
  if(python EQUAL 2)
    set(another "Name another with -DSWIG_EXECUTABLE=...")
  else()
    set(another "Name another with -DELDERPATH_PYTHON3_SWIG=...")
  endif()
  if(NOT swig)
    message(FATAL_ERROR "No SWIG found (as swig4.0 or swig): install SWIG 4.1 (Debian's 'swig') "
                        "or name one with -DSWIG_EXECUTABLE=...")
  endif()
  elderpath_swig_version(${swig} version ${another})
  if(python EQUAL 2)
    if(version VERSION_LESS 4.0 OR version VERSION_GREATER_EQUAL 4.2)
      message(FATAL_ERROR "SWIG ${version} found (${swig}), but the binding for Python 2.7 needs "
                          "SWIG 4.0 or 4.1: later releases drop Python 2. ${another}")
    endif()
    set(outcome python2)
  elseif(version VERSION_LESS 4.0)
    message(FATAL_ERROR "SWIG ${version} found (${swig}), but the binding for Python 3 needs "
                        "SWIG 4.0 or later (4.2 or later for the stable ABI). ${another}")
  elseif(version VERSION_LESS 4.2)
    set(outcome bound)
  else()
    set(outcome abi3)
  endif()
  set(${out} ${outcome} PARENT_SCOPE)
endfunction()

# The SWIG that builds the stable-ABI module, in out: ELDERPATH_PYTHON3_SWIG
# where given (it must be 4.2 or later), else SWIG_EXECUTABLE where it is 4.2 or
# later, else trixie's SWIG 4.3.0, built from its Debian source once into the
# build tree (the download cache keeps the tarball). It is native even in a
# cross build.
function(elderpath_python3_swig out)
  if(ELDERPATH_PYTHON3_SWIG)
    elderpath_judge_swig(${ELDERPATH_PYTHON3_SWIG} 3 outcome)
    if(NOT outcome STREQUAL "abi3")
      message(FATAL_ERROR "ELDERPATH_PYTHON3_SWIG (${ELDERPATH_PYTHON3_SWIG}) is older than 4.2, "
                          "so it cannot build the module on the stable ABI: name a SWIG 4.2 or "
                          "later, or leave it unset for the build to make SWIG 4.3.")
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

  set(root ${CMAKE_BINARY_DIR}/swig)
  set(swig ${root}/bin/swig)
  if(NOT EXISTS ${swig})
    message(STATUS "SWIG 4.2 or later is needed for the module on the stable ABI: "
                   "building trixie's SWIG 4.3.0 into ${root}")
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-source swig
                    OUTPUT_VARIABLE tarball OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    set(work ${root}/source)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    # As many jobs as the build is given (the presets set it), not every core.
    set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    if(NOT jobs)
      set(jobs 1)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${tarball} WORKING_DIRECTORY ${work}
                    COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB tree ${work}/swig-*)
    # The interface file needs no PCRE (no %rename by regular expression).
    execute_process(COMMAND ./configure --prefix=${root} --without-pcre --disable-ccache
                            --without-alllang -q
                    WORKING_DIRECTORY ${tree} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND make -j${jobs} WORKING_DIRECTORY ${tree}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND make install WORKING_DIRECTORY ${tree}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${work})
  endif()
  set(${out} ${swig} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  elderpath_judge_swig("${SWIG_EXECUTABLE}" ${ELDERPATH_PYTHON} outcome)
  message(STATUS "${outcome}")
  return()
endif()
find_program(SWIG_EXECUTABLE NAMES swig4.0 swig)

# The sources that sources.txt, beside this file, lists for platform (all,
# linux), as full paths, in out.
function(elderpath_sources platform out)
  set(listing ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sources.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${listing})
  file(STRINGS ${listing} lines REGEX "^${platform} ")
  list(TRANSFORM lines REPLACE "^${platform} (.+)$" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/\\1")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

# The values of the setting name in settings.txt, beside this file, as a list
# in out; a setting that is not there stops the configure.
function(elderpath_setting name out)
  set(listing ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/settings.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${listing})
  file(STRINGS ${listing} line REGEX "^${name} ")
  if(NOT line)
    message(FATAL_ERROR "${listing} has no setting ${name}")
  endif()
  string(REGEX REPLACE "^${name} +" "" values "${line}")
  separate_arguments(values UNIX_COMMAND "${values}")
  set(${out} ${values} PARENT_SCOPE)
endfunction()

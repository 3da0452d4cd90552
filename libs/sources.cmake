# The sources that sources.txt, beside this file, lists for platform (all,
# linux), as full paths, in out.
function(elderpath_sources platform out)
  set(listing ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sources.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${listing})
  file(STRINGS ${listing} lines REGEX "^${platform} ")
  list(TRANSFORM lines REPLACE "^${platform} (.+)$" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/\\1")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

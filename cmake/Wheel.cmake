# A wheel of a module that another build makes, packed by scripts/pack-wheel
# into ${CMAKE_BINARY_DIR}/dist/ with what ships beside it (libs/settings.txt),
# and the version and setup.py's metadata for that wheel (the Pythons and the
# system it serves): elderpath_wheel(<module file> <tag> <target that builds it> <out>)
# sets out to the wheel's path. A compressed tag (platforms joined by ".")
# names the wheel as it names its tags.
function(elderpath_wheel module tag target out)
  set(wheel ${CMAKE_BINARY_DIR}/dist/Elderpath-${PROJECT_VERSION}-${tag}.whl)
  elderpath_setting(ships shipped)
  list(TRANSFORM shipped PREPEND ${PROJECT_SOURCE_DIR}/)
  add_custom_command(OUTPUT ${wheel}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${wheel}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/pack-wheel ${module} ${tag} ${CMAKE_BINARY_DIR}/dist
    DEPENDS ${target} ${module} ${shipped} ${PROJECT_SOURCE_DIR}/setup.py
            ${PROJECT_SOURCE_DIR}/libs/settings.txt ${PROJECT_SOURCE_DIR}/scripts/pack-wheel
            ${PROJECT_SOURCE_DIR}/README.md
    VERBATIM)
  set(${out} ${wheel} PARENT_SCOPE)
endfunction()

# pip, and for 2.7 and 3.11 setuptools, installed as ensurepip installs them,
# from the wheels that the source bundles: unpacked into site-packages by the
# install, on Linux, where ensurepip would run under Wine once an interpreter
# and prefix, and take ten seconds there. A wheel of pure Python, as these are,
# installs so: its files, with its .dist-info, go into site-packages as they
# are. Included by each build description after its install of Lib/.
file(GLOB bundled_wheels ${src}/Lib/ensurepip/_bundled/*.whl)
if(NOT bundled_wheels)
  message(FATAL_ERROR "${src}/Lib/ensurepip/_bundled/ holds no wheel to install pip from")
endif()
install(CODE "
  foreach(wheel IN ITEMS ${bundled_wheels})
    file(ARCHIVE_EXTRACT INPUT \${wheel} DESTINATION \${CMAKE_INSTALL_PREFIX}/Lib/site-packages)
  endforeach()")

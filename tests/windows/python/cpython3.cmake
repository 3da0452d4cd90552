# What the build descriptions of CPython 3 for Windows (3.11/, 3.13/) share:
# each is cross-built with mingw-w64 against msvcrt, compiles what
# PCbuild/pythoncore.vcxproj compiles (the built-in modules of PC/config.c,
# zlib within the DLL, as PCbuild does), generates the frozen modules as
# PCbuild/_freeze_module.vcxproj lists them, with a host Python of the same
# bytecode, and adds python.exe, python3.dll and the extension modules pip
# needs. It installs the layout of a Windows installation: python.exe,
# python3XY.dll, python3.dll, DLLs/, Lib/, include/ and libs/ (the import
# libraries). Included by a description that has set version (3.11, 3.13),
# and abiflags: "t" for a free-threaded build, which PCbuild names python3XYt.dll,
# python3t.dll and python3.XYt.exe, else empty.

foreach(variable IN ITEMS CPYTHON_SOURCE ZLIB_SOURCE LIBFFI_SOURCE HOST_PYTHON)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is needed: the patched CPython ${version} tree, zlib's and "
                        "libffi's trees, and a Python ${version} to run its build scripts")
  endif()
endforeach()
set(src ${CPYTHON_SOURCE})
string(REPLACE "." "" nodot ${version})
set(core python${nodot}${abiflags})

# The frozen modules' bytecode must be this source's.
execute_process(COMMAND ${HOST_PYTHON} -c "import importlib.util, sys; sys.stdout.write(str(int.from_bytes(importlib.util.MAGIC_NUMBER[:2], 'little')))"
                OUTPUT_VARIABLE host_magic COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${src}/Lib/importlib/_bootstrap_external.py source_magic
     REGEX "^MAGIC_NUMBER = \\([0-9]+\\)")
string(REGEX MATCH "[0-9]+" source_magic "${source_magic}")
if(NOT host_magic STREQUAL source_magic)
  message(FATAL_ERROR "${HOST_PYTHON} writes bytecode ${host_magic}, the source ${source_magic}: "
                      "name a Python ${version} of the same release series as HOST_PYTHON")
endif()

# sys.winver, the DLL's string resource 1000: "3.XY-32" for 32-bit builds.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(dll_id ${version}${abiflags}-32)
  # Without SSE, x87's extended precision double-rounds and breaks float repr.
  set(sse -msse2 -mfpmath=sse)
  add_compile_options(${sse})
else()
  set(dll_id ${version}${abiflags})
endif()
add_compile_options(-O2 -fwrapv -fno-strict-aliasing -w)
set(generated ${CMAKE_BINARY_DIR}/generated)
include_directories(${src}/Include ${src}/Include/internal ${src}/PC)

# The frozen modules, named as PCbuild names them, and getpath, generated as
# the source tree would hold them: Python/frozen.c includes
# frozen_modules/<name>.h, Modules/getpath.c ../Python/frozen_modules/getpath.h.
# frozen_names lists the modules, frozen_headers what they became.
file(READ ${src}/PCbuild/_freeze_module.vcxproj freeze_project)
string(REGEX MATCHALL "<(None|GetPath) Include=\"[^\"]+\">[ \t\r\n]*<ModName>[^<]+</ModName>"
       frozen "${freeze_project}")
set(frozen_dir ${generated}/Python/frozen_modules)
file(MAKE_DIRECTORY ${frozen_dir} ${generated}/Modules)
set(frozen_headers)
set(frozen_names)
foreach(entry IN LISTS frozen)
  string(REGEX REPLACE ".*Include=\"\\.\\.\\\\([^\"]+)\".*<ModName>([^<]+)</ModName>" "\\1;\\2"
         entry "${entry}")
  list(GET entry 0 module_source)
  list(GET entry 1 name)
  string(REPLACE "\\" "/" module_source "${module_source}")
  set(header ${frozen_dir}/${name}.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${HOST_PYTHON} ${src}/Programs/_freeze_module.py ${name} ${src}/${module_source} ${header}
    DEPENDS ${src}/${module_source} VERBATIM)
  list(APPEND frozen_headers ${header})
  list(APPEND frozen_names ${name})
endforeach()

# The core's C files, as the Visual Studio project lists them, with zlib's.
file(READ ${src}/PCbuild/pythoncore.vcxproj project)
string(REGEX MATCHALL "ClCompile Include=\"[^\"]+\"" core_sources "${project}")
list(TRANSFORM core_sources REPLACE "ClCompile Include=\"([^\"]+)\"" "\\1")
list(TRANSFORM core_sources REPLACE "\\\\" "/")
list(TRANSFORM core_sources REPLACE "^\\$\\(zlibDir\\)" "${ZLIB_SOURCE}")
list(TRANSFORM core_sources REPLACE "^\\.\\./" "${src}/")

# The core DLL, python3XY.dll, from the given sources beside the project's,
# with the version resource that PCbuild defines.
function(cpython3_core)
  set(resource ${generated}/${core}.rc)
  file(WRITE ${resource} "#define FIELD3 2150\n#define ORIGINAL_FILENAME \"${core}.dll\"\n"
                         "#include \"python_nt.rc\"\n")
  set_source_files_properties(${resource} PROPERTIES
    INCLUDE_DIRECTORIES "${src}/Include;${src}/PC")
  add_library(${core} SHARED ${core_sources} ${ARGN} ${resource})
  set_target_properties(${core} PROPERTIES PREFIX "" IMPORT_PREFIX lib)
  target_include_directories(${core} PRIVATE ${generated} ${generated}/Python ${generated}/Modules
                                             ${src}/Python ${ZLIB_SOURCE})
  target_compile_definitions(${core} PRIVATE Py_BUILD_CORE Py_BUILD_CORE_BUILTIN Py_ENABLE_SHARED
                                             _Py_HAVE_ZLIB MS_DLL_ID="${dll_id}"
                                             PY3_DLLNAME=L"python3${abiflags}")
  set_source_files_properties(${src}/Modules/getpath.c PROPERTIES COMPILE_DEFINITIONS
    "PREFIX=NULL;EXEC_PREFIX=NULL;VERSION=NULL;VPATH=\"..\\\\..\";PYDEBUGEXT=\"\";PLATLIBDIR=\"DLLs\"")
  set_source_files_properties(${src}/Python/sysmodule.c PROPERTIES COMPILE_DEFINITIONS
    "VPATH=\"..\\\\..\"")
  set_source_files_properties(${src}/Modules/binascii.c PROPERTIES COMPILE_DEFINITIONS USE_ZLIB_CRC32)
  target_link_libraries(${core} PRIVATE ws2_32 advapi32 shell32 user32 version bcrypt pathcch)
endfunction()

# python.exe, python3.dll, the extension modules, each a .pyd in DLLs/, and
# the installation.
function(cpython3_programs)
  add_executable(python ${src}/Programs/python.c)
  target_link_options(python PRIVATE -municode)
  target_link_libraries(python PRIVATE ${core})
  if(abiflags)
    set_target_properties(python PROPERTIES OUTPUT_NAME python${version}${abiflags})
  endif()
  cpython3_python3_dll()

  cpython3_extension(select ${src}/Modules/selectmodule.c)
  cpython3_extension(_socket ${src}/Modules/socketmodule.c)
  cpython3_extension(unicodedata ${src}/Modules/unicodedata.c)
  cpython3_extension(_overlapped ${src}/Modules/overlapped.c)
  file(GLOB expat_sources ${src}/Modules/expat/xml*.c)
  cpython3_extension(pyexpat ${src}/Modules/pyexpat.c ${expat_sources})
  target_compile_definitions(pyexpat PRIVATE XML_STATIC HAVE_EXPAT_CONFIG_H)
  target_include_directories(pyexpat PRIVATE ${src}/Modules/expat)
  target_link_libraries(select PRIVATE ws2_32)
  target_link_libraries(_socket PRIVATE ws2_32 iphlpapi)
  target_link_libraries(_overlapped PRIVATE ws2_32)

  # _ctypes, which pip's platformdirs imports on Windows, over libffi built
  # static by its own configure for the target.
  include(ExternalProject)
  string(JOIN " " ffi_flags -O2 ${sse})
  ExternalProject_Add(libffi
    SOURCE_DIR ${LIBFFI_SOURCE}
    CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32
                      --disable-shared --enable-static --disable-docs --prefix=<INSTALL_DIR>
                      CFLAGS=${ffi_flags}
    BUILD_COMMAND make
    INSTALL_COMMAND make install
    BUILD_BYPRODUCTS <INSTALL_DIR>/lib/libffi.a
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON)
  ExternalProject_Get_Property(libffi INSTALL_DIR)
  file(GLOB ctypes_sources ${src}/Modules/_ctypes/*.c)
  list(FILTER ctypes_sources EXCLUDE REGEX "_ctypes_test.c$")
  cpython3_extension(_ctypes ${ctypes_sources})
  add_dependencies(_ctypes libffi)
  file(MAKE_DIRECTORY ${INSTALL_DIR}/include)
  target_include_directories(_ctypes PRIVATE ${INSTALL_DIR}/include)
  target_compile_definitions(_ctypes PRIVATE FFI_BUILDING USING_MALLOC_CLOSURE_DOT_C=1)
  target_link_libraries(_ctypes PRIVATE ${INSTALL_DIR}/lib/libffi.a ole32 oleaut32)

  install(TARGETS python ${core} python3 RUNTIME DESTINATION . ARCHIVE DESTINATION libs)
  install(TARGETS select _socket unicodedata _overlapped pyexpat _ctypes LIBRARY DESTINATION DLLs)
  install(DIRECTORY ${src}/Include/ DESTINATION include)
  install(DIRECTORY ${src}/Lib/ DESTINATION Lib
    PATTERN test EXCLUDE PATTERN tests EXCLUDE PATTERN idlelib EXCLUDE PATTERN tkinter EXCLUDE
    PATTERN turtledemo EXCLUDE PATTERN __pycache__ EXCLUDE)
  include(${CMAKE_CURRENT_SOURCE_DIR}/../pip.cmake)
endfunction()

function(cpython3_extension name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX .pyd)
  target_compile_definitions(${name} PRIVATE Py_BUILD_CORE_MODULE)
  target_link_libraries(${name} PRIVATE ${core})
endfunction()

# python3.dll, the DLL of the stable ABI. CPython's own (PC/python3dll.c) is
# made by MSVC's linker pragmas, one forwarder to python3XY.dll for each name
# of the stable ABI; here the same names, read from that file, become a .def
# file of forwarders, linked with no runtime, so that the DLL holds no code but
# an empty entry point. Its import library, libs/libpython3.dll.a, is the one
# that stable-ABI modules link against.
function(cpython3_python3_dll)
  file(STRINGS ${src}/PC/python3dll.c exports REGEX "^EXPORT_(FUNC|DATA)\\([A-Za-z0-9_]+\\)")
  set(definitions "LIBRARY python3${abiflags}.dll\nEXPORTS\n")
  foreach(export IN LISTS exports)
    string(REGEX REPLACE "^EXPORT_(FUNC|DATA)\\(([A-Za-z0-9_]+)\\).*" "\\2 = ${core}.\\2 \\1" line
           "${export}")
    string(REGEX REPLACE " FUNC$" "" line "${line}")
    string(APPEND definitions "    ${line}\n")
  endforeach()
  file(WRITE ${generated}/python3.def "${definitions}")
  file(WRITE ${generated}/python3.c
    "int __stdcall DllMainCRTStartup(void *dll, unsigned long reason, void *reserved)\n"
    "{\n    (void)dll; (void)reason; (void)reserved;\n    return 1;\n}\n")
  add_library(python3 SHARED ${generated}/python3.c ${generated}/python3.def)
  set_target_properties(python3 PROPERTIES PREFIX "" IMPORT_PREFIX lib
                                           OUTPUT_NAME python3${abiflags})
  target_link_options(python3 PRIVATE -nostdlib)
endfunction()

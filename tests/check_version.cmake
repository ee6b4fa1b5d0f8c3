# Fails unless every place that states the version agrees with the project's
# VERSION: cs_getVersion() (through PROBE --version), the SONAME of LIB
# (libqorv.so.MAJOR), the Version of qorv.pc, the CMake package's version
# file, the MiniZinc solver configuration MSC (when given) and the latest
# release heading of CHANGELOG.md ("## [X.Y.Z]").
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(bad "")

execute_process(COMMAND ${PROBE} --version OUTPUT_VARIABLE library OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT library STREQUAL VERSION)
  string(APPEND bad "cs_getVersion() is '${library}'\n")
endif()

execute_process(COMMAND objdump -p ${LIB} OUTPUT_VARIABLE dyn)
string(REGEX MATCH "SONAME +([^\n]+)" _ "${dyn}")
if(NOT CMAKE_MATCH_1 STREQUAL "libqorv.so.${major}")
  string(APPEND bad "the SONAME is '${CMAKE_MATCH_1}'\n")
endif()
get_filename_component(libName ${LIB} NAME)
if(NOT libName STREQUAL "libqorv.so.${VERSION}")
  string(APPEND bad "the library file is '${libName}'\n")
endif()

file(STRINGS ${PC} pcVersion REGEX "^Version: ")
if(NOT pcVersion STREQUAL "Version: ${VERSION}")
  string(APPEND bad "qorv.pc says '${pcVersion}'\n")
endif()

file(STRINGS ${CONFIG_VERSION} packageVersion REGEX "set\\(PACKAGE_VERSION ")
if(NOT packageVersion MATCHES "\"${VERSION}\"")
  string(APPEND bad "QorvConfigVersion.cmake says '${packageVersion}'\n")
endif()

file(STRINGS ${CHANGELOG} releases REGEX "^## \\[[0-9]")
list(GET releases 0 latest)
if(NOT latest MATCHES "^## \\[${VERSION}\\]")
  string(APPEND bad "the latest release in CHANGELOG.md is '${latest}'\n")
endif()

if(MSC AND EXISTS ${MSC})
  file(STRINGS ${MSC} mscVersion REGEX "\"version\": ")
  if(NOT mscVersion MATCHES "\"version\": \"${VERSION}\"")
    string(APPEND bad "qorv.msc says '${mscVersion}'\n")
  endif()
endif()

if(bad)
  message(FATAL_ERROR "the versions disagree with ${VERSION}:\n${bad}")
endif()
message(STATUS "version ${VERSION} everywhere")

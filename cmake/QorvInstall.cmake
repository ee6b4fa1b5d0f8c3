# What `cmake --install` puts under the prefix, in two components: Runtime
# (the shared library and its SONAME link) and Development (headers, the
# libqorv.so link, qorv.pc, the CMake package, the examples' sources). Every
# installed file finds the others relative to itself, so an installed tree
# can be moved.
include(CMakePackageConfigHelpers)

install(TARGETS qorv EXPORT QorvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
install(FILES ${QORV_PUBLIC_INCLUDE}/qorv.h ${QORV_PUBLIC_INCLUDE}/qorv_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

# pkg-config: the prefix is found from the .pc file's own folder.
file(RELATIVE_PATH QORV_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QORV_PC_TO_PREFIX "${QORV_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qorv.pc.in ${PROJECT_BINARY_DIR}/qorv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorv.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

# The CMake package: Qorv::qorv, compatible within a major version.
set(QORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Qorv)
install(EXPORT QorvTargets NAMESPACE Qorv:: DESTINATION ${QORV_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QorvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QorvConfig.cmake INSTALL_DESTINATION ${QORV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QorvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QorvConfig.cmake ${PROJECT_BINARY_DIR}/QorvConfigVersion.cmake
  DESTINATION ${QORV_CMAKE_DIR} COMPONENT Development)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)

# Debian packages made by CPack (`cpack -G DEB` in a Release build folder):
# libqorv3 holds the shared library and its SONAME link, libqorv-dev the
# rest of the Development component. tools/check-packages.sh builds and
# checks them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qorv)
set(CPACK_PACKAGE_VENDOR "The Qorv developers")
set(CPACK_PACKAGE_CONTACT "The Qorv developers <qorv@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://qorv.example.org)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libqorv${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# CPack indents the description's later lines itself.
set(QORV_DEB_ABOUT "Qorv solves problems over integer variables with finite domains: a host
program creates variables, posts constraints (relations, all-different,
arithmetic) and lets the library search depth-first for solutions.
.")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "finite-domain constraint solver (shared library)
${QORV_DEB_ABOUT}
This package holds the shared library.")
# Depends from dpkg-shlibdeps (the C library only). The shlibs file lets
# packages built against this one depend on it; the loader's cache is
# refreshed through libc's ldconfig trigger (CPack's own shlibs generation
# would add maintainer scripts that call ldconfig instead).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/shlibs.in ${PROJECT_BINARY_DIR}/debian/shlibs @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/debian/shlibs ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libqorv-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libqorv${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "finite-domain constraint solver (development files)
${QORV_DEB_ABOUT}
This package holds the C header, the pkg-config file, the CMake package
(Qorv::qorv) and the examples' sources.")

# Each package's copyright and Debian changelog, installed only into the
# packages (EXCLUDE_FROM_ALL keeps them out of a plain cmake --install).
string(TIMESTAMP QORV_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
  ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog)
foreach(component Runtime Development)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)

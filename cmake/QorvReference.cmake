# The API reference: `cmake --build BUILD --target doc` writes it to
# BUILD/doc/html (Doxygen, from the header's comments). With the tests on,
# the test api_reference runs Doxygen (any warning fails it) and checks that
# every public function and data object of the header and every public name
# the library exports has a documented entry on a family's page.
find_program(QORV_DOXYGEN doxygen)
set(QORV_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
set(QORV_DOC_HEADER ${PROJECT_SOURCE_DIR}/include/qorv.h)
configure_file(${PROJECT_SOURCE_DIR}/doc/Doxyfile.in ${QORV_DOC_DIR}/Doxyfile @ONLY)
if(QORV_DOXYGEN)
  add_custom_target(doc
    COMMAND ${QORV_DOXYGEN} ${QORV_DOC_DIR}/Doxyfile
    DEPENDS ${QORV_DOC_HEADER} ${PROJECT_SOURCE_DIR}/doc/reference.md
    COMMENT "API reference in ${QORV_DOC_DIR}/html"
    VERBATIM)
  install(DIRECTORY ${QORV_DOC_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/reference
    COMPONENT Reference OPTIONAL)
endif()
if(QORV_TESTS)
  add_test(NAME api_reference
    COMMAND ${CMAKE_COMMAND} -DDOXYGEN=${QORV_DOXYGEN} -DDOXYFILE=${QORV_DOC_DIR}/Doxyfile
            -DXML=${QORV_DOC_DIR}/xml -DHEADER=${QORV_DOC_HEADER} -DLIB=$<TARGET_FILE:qorv>
            -P ${PROJECT_SOURCE_DIR}/tests/check_api_reference.cmake)
  set_tests_properties(api_reference PROPERTIES SKIP_REGULAR_EXPRESSION "doxygen is not installed")
endif()

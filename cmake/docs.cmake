# The API reference (target `docs`): Doxygen over the public headers, their
# // comments read through scripts/doxygen_filter.py. Output in
# <build dir>/docs/html; an undocumented public member or a broken reference
# fails the target. Included from the top-level CMakeLists.txt when qortree is
# the top-level project; without doxygen there is no target.
find_program(QORTREE_DOXYGEN doxygen)
find_program(QORTREE_PYTHON3 python3)
if(QORTREE_DOXYGEN AND QORTREE_PYTHON3)
  add_custom_target(docs
    # Doxygen leaves the pages of an earlier run in place: start afresh.
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/docs/html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
    COMMAND ${CMAKE_COMMAND} -E env QORTREE_DOCS_DIR=${PROJECT_BINARY_DIR}/docs
            QORTREE_VERSION=${PROJECT_VERSION} ${QORTREE_DOXYGEN} Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "API reference in ${PROJECT_BINARY_DIR}/docs/html"
    VERBATIM)
endif()

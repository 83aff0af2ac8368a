# Debian packages made by CPack from the install rules (`cpack -G DEB` in a
# build directory configured with -DCMAKE_INSTALL_PREFIX=/usr; see
# scripts/ci-deb.sh). The library is split as Debian splits one:
#   libqortree<major>  the shared library (component runtime);
#   libqortree-dev     the headers, the link name, the CMake package and the
#                      pkg-config file (component development), depending on
#                      the runtime package of the same version.
# Included from install.cmake, only in the top-level project.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(QORTREE_DEB_RUNTIME libqortree${PROJECT_VERSION_MAJOR})

set(CPACK_PACKAGE_NAME qortree)
set(CPACK_PACKAGE_VENDOR "qortree developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "qortree developers <qortree@example.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian ships libraries stripped (the symbols a host links against are the
# dynamic ones, which stripping keeps).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QORTREE_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# dpkg-shlibdeps reads the C and C++ runtimes the library links against.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so that packages built against this one depend on at least
# the version they were built with; and the ldconfig trigger, which runs
# ldconfig once for a whole dpkg run (CPack's own maintainer scripts call it
# as well; debian/libqortree0.lintian-overrides says why that stays).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "A C++17 class library that a process-engineering host loads into its\n"
  "own process to keep the object tree of one project: sources, plant\n"
  "areas, simulator models, components, streams and mapping links, found\n"
  "by id or by path, listed, analysed for impact and deleted in cascades.\n"
  "This package holds the shared library.")
string(JOIN "" CPACK_COMPONENT_RUNTIME_DESCRIPTION ${CPACK_COMPONENT_RUNTIME_DESCRIPTION})

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libqortree-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${QORTREE_DEB_RUNTIME} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "What a host builds against qortree, the in-process object tree of a\n"
  "process-engineering project: the public headers, the link name of the\n"
  "shared library, the CMake package (find_package(qortree CONFIG)) and\n"
  "the pkg-config file (qortree.pc).")
string(JOIN "" CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION ${CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION})

# Every Debian package carries its copyright file and changelog under
# /usr/share/doc/<package>. Installed only with their component (which is how
# CPack installs), so that a plain `cmake --install` does not get them.
string(TIMESTAMP QORTREE_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog
  @ONLY)
# Compressed as Debian wants it (best compression, no name or time inside),
# once, when the build is configured.
find_program(QORTREE_GZIP gzip)
if(QORTREE_GZIP)
  execute_process(COMMAND ${QORTREE_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
endif()
foreach(component IN ITEMS runtime development)
  string(TOUPPER ${component} upper)
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${doc_dir}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(overrides ${CMAKE_CURRENT_LIST_DIR}/debian/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}.lintian-overrides)
  if(EXISTS ${overrides})
    install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
      RENAME ${CPACK_DEBIAN_${upper}_PACKAGE_NAME} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
  if(QORTREE_GZIP)
    install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${doc_dir}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

include(CPack)

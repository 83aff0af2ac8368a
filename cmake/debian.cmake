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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QORTREE_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# dpkg-shlibdeps reads the C and C++ runtimes the library links against.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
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

include(CPack)

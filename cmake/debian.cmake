# Debian packages made by CPack (`cpack -G DEB` in the build directory; see
# scripts/ci-deb.sh). The library is split as Debian splits one:
#   libqortree<major>  the shared library (Multi-Arch: same);
#   libqortree-dev     the headers, the link name, the static library, the
#                      CMake package and the pkg-config files, depending on
#                      the runtime package of the same version;
#   libqortree-doc     the HTML reference in /usr/share/doc/libqortree-dev/html
#                      (the `docs` target; built when doxygen is there).
# The packages have install rules of their own (components deb_runtime,
# deb_development, deb_doc, left out of a plain `cmake --install`), laid out
# for /usr and the multiarch library directory whatever CMAKE_INSTALL_PREFIX
# the build has. The static library comes from a second build directory,
# configured with -DQORTREE_SHARED=OFF and built first, named by
# QORTREE_DEB_STATIC_BUILD_DIR. Included from install.cmake, only in the
# top-level project.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(QORTREE_DEB_STATIC_BUILD_DIR "" CACHE PATH
  "A build directory of the static library whose libqortree.a goes into libqortree-dev")

# Debian's layout: /usr, the library in the multiarch directory.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QORTREE_DEB_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(QORTREE_DEB_LIBDIR lib)
endif()
qortree_install_layout(deb_ /usr ${QORTREE_DEB_LIBDIR} include EXCLUDE_FROM_ALL)

# A static build adds its part to the shared build's packages and makes none.
if(NOT QORTREE_SHARED)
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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL deb_runtime deb_development)
if(TARGET docs)
  list(APPEND CPACK_COMPONENTS_ALL deb_doc)
endif()
# What goes in: this build's components, and the static build's development
# files (its library, export set and pkg-config file; the headers are the same).
# (ALL: the components of CPACK_COMPONENTS_ALL that the build has.)
set(CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} qortree ALL /)
if(QORTREE_DEB_STATIC_BUILD_DIR)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${QORTREE_DEB_STATIC_BUILD_DIR} qortree ALL /)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian ships libraries stripped (the symbols a host links against are the
# dynamic ones, which stripping keeps).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_DEB_RUNTIME_PACKAGE_NAME ${QORTREE_DEB_RUNTIME})
set(CPACK_DEBIAN_DEB_RUNTIME_PACKAGE_SECTION libs)
# dpkg-shlibdeps reads the C and C++ runtimes the library links against.
set(CPACK_DEBIAN_DEB_RUNTIME_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so that packages built against this one depend on at least
# the version they were built with; and the ldconfig trigger, which runs
# ldconfig once for a whole dpkg run (CPack's own maintainer scripts call it
# as well; debian/libqortree0.lintian-overrides says why that stays).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEB_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_DEB_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_DEB_RUNTIME_DESCRIPTION
  "A C++17 class library that a process-engineering host loads into its\n"
  "own process to keep the object tree of one project: sources, plant\n"
  "areas, simulator models, components, streams and mapping links, found\n"
  "by id or by path, listed, analysed for impact and deleted in cascades.\n"
  "This package holds the shared library.")
string(JOIN "" CPACK_COMPONENT_DEB_RUNTIME_DESCRIPTION ${CPACK_COMPONENT_DEB_RUNTIME_DESCRIPTION})

set(CPACK_DEBIAN_DEB_DEVELOPMENT_PACKAGE_NAME libqortree-dev)
set(CPACK_DEBIAN_DEB_DEVELOPMENT_PACKAGE_DEPENDS "${QORTREE_DEB_RUNTIME} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEB_DEVELOPMENT_DESCRIPTION
  "What a host builds against qortree, the in-process object tree of a\n"
  "process-engineering project: the public headers, the link name of the\n"
  "shared library, the static library, the CMake package\n"
  "(find_package(qortree CONFIG)) and the pkg-config files (qortree.pc,\n"
  "qortree-static.pc).")
string(JOIN "" CPACK_COMPONENT_DEB_DEVELOPMENT_DESCRIPTION ${CPACK_COMPONENT_DEB_DEVELOPMENT_DESCRIPTION})

set(CPACK_DEBIAN_DEB_DOC_PACKAGE_NAME libqortree-doc)
set(CPACK_DEBIAN_DEB_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DEB_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DEB_DOC_DESCRIPTION
  "The API reference of qortree, the in-process object tree of a\n"
  "process-engineering project, as HTML in\n"
  "/usr/share/doc/libqortree-dev/html: every public declaration of its\n"
  "headers, by section.")
string(JOIN "" CPACK_COMPONENT_DEB_DOC_DESCRIPTION ${CPACK_COMPONENT_DEB_DOC_DESCRIPTION})

# CPack of this CMake version writes no Multi-Arch field: added to the built
# packages' control files afterwards. The runtime package installs beside
# itself for other architectures (its files are in the multiarch directory or
# the same for all); the reference serves every architecture.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/multiarch.cmake)
set(CPACK_QORTREE_MULTIARCH "${QORTREE_DEB_RUNTIME}=same;libqortree-doc=foreign")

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
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc_dir share/doc/${package})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${doc_dir}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(overrides ${CMAKE_CURRENT_LIST_DIR}/debian/${package}.lintian-overrides)
  if(EXISTS ${overrides})
    install(FILES ${overrides} DESTINATION share/lintian/overrides
      RENAME ${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
  if(QORTREE_GZIP)
    install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${doc_dir}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

# The reference where Debian keeps a library's: beside the -dev package's
# documents. The `docs` target must have been built first.
if(TARGET docs)
  install(CODE "
    if(NOT EXISTS \"${PROJECT_BINARY_DIR}/docs/html/index.html\")
      message(FATAL_ERROR \"libqortree-doc: build the docs target first\")
    endif()" COMPONENT deb_doc EXCLUDE_FROM_ALL)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html DESTINATION share/doc/libqortree-dev
    COMPONENT deb_doc EXCLUDE_FROM_ALL)
endif()

include(CPack)

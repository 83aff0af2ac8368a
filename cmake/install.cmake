# Install rules: the library, its public headers, a CMake package
# (find_package(qortree CONFIG) gives the target qortree::qortree) and a
# pkg-config file. Included from package.cmake when QORTREE_INSTALL is on.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QORTREE_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qortree)

# On Windows the DLL goes to bin (next to the host's executables) and its
# import library to lib. Two components, as Debian splits a library: runtime
# (the shared library under its versioned names) and development (everything
# a host builds with: the unversioned link name, the static library, the
# headers, the CMake package and the pkg-config file).
install(TARGETS qortree
  EXPORT qortreeTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The headers keep the layout a host includes them by: "qortree.h",
# "qortree/...", "talista/...". export.h is generated per build, so it tells a
# consumer whether it links the shared or the static library.
install(FILES ${PROJECT_SOURCE_DIR}/include/qortree.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qortree ${PROJECT_SOURCE_DIR}/talista/include/talista
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/qortree/export.h
  ${PROJECT_BINARY_DIR}/include/qortree/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qortree COMPONENT development)

install(EXPORT qortreeTargets
  NAMESPACE qortree::
  DESTINATION ${QORTREE_CMAKE_INSTALL_DIR} COMPONENT development)

# Made in a directory of their own: at the top of the build tree, find_package
# would take the build tree for an installed package, whose targets file it
# lacks.
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/qortreeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/qortreeConfig.cmake
  INSTALL_DESTINATION ${QORTREE_CMAKE_INSTALL_DIR})
# The interface may change only with the major version.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/qortreeConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/qortreeConfig.cmake
  ${PROJECT_BINARY_DIR}/package/qortreeConfigVersion.cmake
  DESTINATION ${QORTREE_CMAKE_INSTALL_DIR} COMPONENT development)

# pkg-config: the paths are taken relative to the .pc file itself, so the
# installed tree still works after `cmake --install --prefix` or a move.
# Absolute install directories are written as they are, and so is the
# system prefix /usr (a distribution package, never moved): pkg-config then
# recognises /usr/include and the system library directory and leaves them
# out of the flags, as a host expects of a system library; spelled through
# the .pc file's directory they would come out as -I and -L options that put
# the system directories ahead of the compiler's own order.
set(QORTREE_PC_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${QORTREE_PC_INSTALL_DIR}" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(QORTREE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  # One ".." per directory level between the prefix and the .pc file.
  string(REGEX REPLACE "[^/]+" ".." QORTREE_PC_UP "${QORTREE_PC_INSTALL_DIR}")
  set(QORTREE_PC_PREFIX "\${pcfiledir}/${QORTREE_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(QORTREE_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(QORTREE_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# A static library needs the define that makes the export macros empty, and
# the C++ runtime when a C driver does the linking.
set(QORTREE_PC_CFLAGS "")
set(QORTREE_PC_LIBS_PRIVATE "")
if(NOT QORTREE_SHARED)
  set(QORTREE_PC_CFLAGS " -DQORTREE_STATIC_DEFINE -DTALISTA_STATIC_DEFINE")
  set(QORTREE_PC_LIBS_PRIVATE "Libs.private: -lstdc++")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/qortree.pc.in ${PROJECT_BINARY_DIR}/qortree.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qortree.pc DESTINATION ${QORTREE_PC_INSTALL_DIR}
  COMPONENT development)

include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

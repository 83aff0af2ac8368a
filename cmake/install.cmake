# Install rules: the library, its public headers, a CMake package
# (find_package(qortree CONFIG) gives the target qortree::qortree) and a
# pkg-config file. Included from package.cmake when QORTREE_INSTALL is on.
#
# A shared and a static build, and a Debug and a Release build of either,
# install into one prefix side by side: the library files differ by name (the
# Debug build's carry the postfix QORTREE_DEBUG_POSTFIX, libqortreed.so), each
# kind has its own export set (qortree-shared-targets.cmake,
# qortree-static-targets.cmake, with one file per build type beside it) and
# its own pkg-config file (qortree.pc, qortree-static.pc; qortreed.pc and
# qortree-staticd.pc for Debug). The headers, export.h among them, and the
# package's config files are the same for every build.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(QORTREE_SHARED)
  set(QORTREE_KIND shared)
  set(QORTREE_PC_NAME qortree)
else()
  set(QORTREE_KIND static)
  set(QORTREE_PC_NAME qortree-static)
endif()
# The pkg-config file names the library file of its build type (one build
# type a build directory; a multi-config build's file names the release one).
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  string(APPEND QORTREE_PC_NAME "${QORTREE_DEBUG_POSTFIX}")
  set(QORTREE_PC_LIBRARY "qortree${QORTREE_DEBUG_POSTFIX}")
else()
  set(QORTREE_PC_LIBRARY qortree)
endif()

# pkg-config's Cflags and Libs.private: a static library needs the defines
# that make the export macros empty, and the C++ runtime when a C driver does
# the linking.
set(QORTREE_PC_CFLAGS "")
set(QORTREE_PC_LIBS_PRIVATE "")
if(NOT QORTREE_SHARED)
  set(QORTREE_PC_CFLAGS " -DQORTREE_STATIC_DEFINE -DTALISTA_STATIC_DEFINE")
  set(QORTREE_PC_LIBS_PRIVATE "Libs.private: -lstdc++")
endif()
if(QORTREE_NAMESPACE)
  string(APPEND QORTREE_PC_CFLAGS
    " -DQORTREE_NAMESPACE=${QORTREE_NAMESPACE} -DTALISTA_NAMESPACE=${QORTREE_NAMESPACE}")
endif()

# Writes <file>, the pkg-config file of an install into <prefix> with the
# library in <libdir> and the headers in <includedir> (relative to the prefix).
# The paths are taken relative to the .pc file itself, so the installed tree
# still works after `cmake --install --prefix` or a move. Absolute install
# directories are written as they are, and so is the system prefix /usr (a
# distribution package, never moved): pkg-config then recognises /usr/include
# and the system library directory and leaves them out of the flags, as a host
# expects of a system library; spelled through the .pc file's directory they
# would come out as -I and -L options that put the system directories ahead of
# the compiler's own order.
function(qortree_write_pc file prefix libdir includedir)
  set(pc_dir "${libdir}/pkgconfig")
  if(IS_ABSOLUTE "${pc_dir}" OR prefix STREQUAL "/usr")
    set(QORTREE_PC_PREFIX "${prefix}")
  else()
    # One ".." per directory level between the prefix and the .pc file.
    string(REGEX REPLACE "[^/]+" ".." up "${pc_dir}")
    set(QORTREE_PC_PREFIX "\${pcfiledir}/${up}")
  endif()
  foreach(dir libdir includedir)
    if(IS_ABSOLUTE "${${dir}}")
      set(QORTREE_PC_${dir} "${${dir}}")
    else()
      set(QORTREE_PC_${dir} "\${prefix}/${${dir}}")
    endif()
  endforeach()
  set(QORTREE_PC_LIBDIR "${QORTREE_PC_libdir}")
  set(QORTREE_PC_INCLUDEDIR "${QORTREE_PC_includedir}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/qortree.pc.in ${file} @ONLY)
endfunction()

# The rules of one layout. <prefix> is the prefix the layout is made for ("" for
# whatever `cmake --install` is given), <libdir> and <includedir> its
# directories, <tag> the names of its components (<tag>runtime: the shared
# library under its versioned names; <tag>development: everything a host
# builds with, the link name, the static library, the headers, the CMake
# package and the pkg-config file), and EXCLUDE_FROM_ALL keeps them out of a
# plain `cmake --install`.
function(qortree_install_layout tag prefix libdir includedir)
  set(exclude ${ARGN})
  set(cmake_dir ${libdir}/cmake/qortree)
  set(runtime ${tag}runtime)
  set(development ${tag}development)
  # On Windows the DLL goes to bin (next to the host's executables) and its
  # import library to lib.
  install(TARGETS qortree
    EXPORT qortree${tag}Targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${runtime} ${exclude}
    LIBRARY DESTINATION ${libdir} COMPONENT ${runtime} NAMELINK_COMPONENT ${development} ${exclude}
    ARCHIVE DESTINATION ${libdir} COMPONENT ${development} ${exclude}
    INCLUDES DESTINATION ${includedir})

  # The headers keep the layout a host includes them by: "qortree.h",
  # "qortree/...", "talista/...".
  install(FILES ${PROJECT_SOURCE_DIR}/include/qortree.h
    DESTINATION ${includedir} COMPONENT ${development} ${exclude})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qortree ${PROJECT_SOURCE_DIR}/talista/include/talista
    DESTINATION ${includedir} COMPONENT ${development} ${exclude}
    FILES_MATCHING PATTERN "*.h")
  install(FILES ${PROJECT_BINARY_DIR}/include/qortree/export.h
    ${PROJECT_BINARY_DIR}/include/qortree/version.h
    DESTINATION ${includedir}/qortree COMPONENT ${development} ${exclude})

  install(EXPORT qortree${tag}Targets
    NAMESPACE qortree::
    FILE qortree-${QORTREE_KIND}-targets.cmake
    DESTINATION ${cmake_dir} COMPONENT ${development} ${exclude})

  # Made in a directory of their own: at the top of the build tree, find_package
  # would take the build tree for an installed package, whose targets file it
  # lacks.
  set(package_dir ${PROJECT_BINARY_DIR}/package/${tag})
  configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/qortreeConfig.cmake.in
    ${package_dir}/qortreeConfig.cmake
    INSTALL_DESTINATION ${cmake_dir})
  # The interface may change only with the major version.
  write_basic_package_version_file(
    ${package_dir}/qortreeConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
  install(FILES ${package_dir}/qortreeConfig.cmake ${package_dir}/qortreeConfigVersion.cmake
    DESTINATION ${cmake_dir} COMPONENT ${development} ${exclude})

  qortree_write_pc(${package_dir}/${QORTREE_PC_NAME}.pc "${prefix}" "${libdir}" "${includedir}")
  install(FILES ${package_dir}/${QORTREE_PC_NAME}.pc DESTINATION ${libdir}/pkgconfig
    COMPONENT ${development} ${exclude})
endfunction()

qortree_install_layout("" "${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_LIBDIR}" "${CMAKE_INSTALL_INCLUDEDIR}")

include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

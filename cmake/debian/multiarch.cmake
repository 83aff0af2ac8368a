# CPack post-build script (CPACK_POST_BUILD_SCRIPTS): writes the Multi-Arch
# field into the control file of each built package that
# CPACK_QORTREE_MULTIARCH names (<package>=<value>;...), repacking it with
# dpkg-deb, files owned by root as CPack made them. CPack hands over the
# packages in its staging directory (CPACK_PACKAGE_FILES).
foreach(entry IN LISTS CPACK_QORTREE_MULTIARCH)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 package)
  list(GET entry 1 value)
  foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${deb}" NAME)
    if(NOT name MATCHES "^${package}_")
      continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${tree}/DEBIAN/control" control)
    # Each field begins a line (the first line included).
    string(REGEX REPLACE "(^|\n)Multi-Arch: [^\n]*" "" control "${control}")
    string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*)" "\\1\\2\nMulti-Arch: ${value}" control
      "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${deb}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
    # CPack has copied the package to its output directory already.
    if(EXISTS "${CPACK_PACKAGE_DIRECTORY}/${name}")
      file(COPY_FILE "${deb}" "${CPACK_PACKAGE_DIRECTORY}/${name}")
    endif()
  endforeach()
endforeach()

# What the built library shows to its hosts: the dynamic symbol table of the
# shared library, and (with QORTREE_INSTALL) the install rules, the CMake
# package and the pkg-config file. Included from the top-level CMakeLists.txt.

# Hidden visibility hides the library's own code, but standard library
# templates instantiated on exported types keep default visibility; a version
# script leaves only the exported classes in the ELF symbol table. Windows
# needs none: a DLL exports only what is marked dllexport.
if(QORTREE_SHARED AND NOT WIN32 AND NOT APPLE)
  include(CheckLinkerFlag)
  set(QORTREE_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/qortree.map)
  # Built in a namespace, every name the script lists carries it in front.
  if(QORTREE_NAMESPACE)
    file(READ ${QORTREE_VERSION_SCRIPT} map)
    # Twice: a match takes the character after a name, which may stand before
    # the next (TBSTree?CQORObjTreeNode?).
    foreach(pass 1 2)
      string(REGEX REPLACE "([ ?\"])(C[A-Za-z]*|TBSTree|QORNodeTypeOfId)([?:*(])"
        "\\1${QORTREE_NAMESPACE}::\\2\\3" map "${map}")
    endforeach()
    set(QORTREE_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/qortree.map)
    file(CONFIGURE OUTPUT ${QORTREE_VERSION_SCRIPT} CONTENT "${map}" @ONLY)
  endif()
  check_linker_flag(CXX "LINKER:--version-script=${QORTREE_VERSION_SCRIPT}"
                    QORTREE_HAS_VERSION_SCRIPT)
  if(QORTREE_HAS_VERSION_SCRIPT)
    target_link_options(qortree PRIVATE "LINKER:--version-script=${QORTREE_VERSION_SCRIPT}")
    set_property(TARGET qortree APPEND PROPERTY LINK_DEPENDS ${QORTREE_VERSION_SCRIPT})
  endif()
endif()

# MinGW: CMake turns VISIBILITY_INLINES_HIDDEN into -fno-keep-inline-dllexport,
# which leaves the inline members of exported classes out of the DLL. Hosts
# cannot make those of the two TBSTree instantiations themselves (the header
# declares them imported, extern template), so the DLL must carry them, as a
# DLL built with MSVC does.
if(MINGW)
  set_property(TARGET qortree PROPERTY VISIBILITY_INLINES_HIDDEN OFF)
endif()

if(QORTREE_INSTALL)
  include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
endif()

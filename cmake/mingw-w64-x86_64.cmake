# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads):
#   cmake -S . -B <dir> -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# CTest runs the .exe files under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QORTREE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QORTREE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QORTREE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QORTREE_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW sysroot and from the prefixes the
# build is given (CMAKE_PREFIX_PATH, say a GoogleTest built for MinGW); the
# programs to run during the build come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QORTREE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian installs wine64 outside PATH, in its wine directory.
find_program(QORTREE_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(QORTREE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QORTREE_WINE64})
endif()

# Executables and the DLL need no MinGW runtime DLLs beside them: libgcc,
# libstdc++ and winpthread are linked in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

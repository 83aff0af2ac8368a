#!/usr/bin/env bash
# Cross-builds qortree as a Windows DLL with MinGW-w64, builds the test suite
# against it and runs every test under wine64 with CTest.
#
#   scripts/ci-mingw.sh [build dir]     (default: build/mingw)
#
# GoogleTest is built for MinGW from Debian's googletest sources. Wine runs
# headless in a prefix of its own under the build dir; nothing outside the
# build dir is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=$(realpath -m "${1:-build/mingw}")
toolchain="$source_dir/cmake/mingw-w64-x86_64.cmake"
# Other builds share the machine: at most eight jobs.
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

bash scripts/deps.sh g++-mingw-w64-x86-64-posix wine64 googletest

# Wine: a fresh prefix, no display, no debug chatter, no offer to install
# Mono or Gecko (the tests need neither).
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Debian's wine64 package keeps its loader and server out of PATH.
export PATH="/usr/lib/wine:$PATH"
mkdir -p "$WINEPREFIX"
# One wine server for the whole run: each test is its own wine process, and
# starting a server per process would dominate the run time.
wineserver64 -p
trap 'wineserver64 -k || true' EXIT
wine64 wineboot --init >/dev/null 2>&1 || true

echo "== GoogleTest for MinGW"
gtest_prefix="$build_dir/googletest-install"
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build_dir/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build "$build_dir/googletest" -j "$jobs"
  cmake --install "$build_dir/googletest" >/dev/null
fi

echo "== qortree DLL and tests for MinGW"
# The DLL and the executables go to one directory, where Windows looks for a
# DLL first.
cmake -S . -B "$build_dir/qortree" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Debug \
  -DQORTREE_SHARED=ON -DQORTREE_WERROR=ON \
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$build_dir/qortree/bin" \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" >/dev/null
cmake --build "$build_dir/qortree" -j "$jobs"
test -f "$build_dir/qortree/bin/libqortreed.dll"  # the Debug postfix

echo "== tests under wine64"
# Now and then wine ends a test's process before the test binary has printed
# anything (seen twice, each time in another test that passed on every rerun).
# A test that fails is run once more; one that fails twice fails the run. The
# native runs, which no emulator stands between, retry nothing.
ctest --test-dir "$build_dir/qortree" -j "$jobs" --output-on-failure --no-tests=error \
  --repeat until-pass:2

# ---- Snapshots across platforms ---------------------------------------------
# A snapshot written by the Windows build loads in the Linux build and the
# other way round: each side writes the plant project and reads the other's
# file, and every run prints the same tree checksum.
echo "== snapshots between the Windows and the Linux build"
native_dir="$build_dir/native"
cmake -S . -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQORTREE_BUILD_TESTS=OFF \
  -DQORTREE_WERROR=ON >/dev/null
cmake --build "$native_dir" -j "$jobs" --target qortree_snapshot_roundtrip
native_tool="$native_dir/examples/qortree_snapshot_roundtrip"
windows_tool="$build_dir/qortree/bin/qortree_snapshot_roundtrip.exe"
snapshots="$(mktemp -d)"
written_on_linux="$("$native_tool" write "$snapshots/linux.qsnap")"
written_on_windows="$(wine64 "$windows_tool" write "$snapshots/windows.qsnap" | tr -d '\r')"
read_on_linux="$("$native_tool" read "$snapshots/windows.qsnap")"
read_on_windows="$(wine64 "$windows_tool" read "$snapshots/linux.qsnap" | tr -d '\r')"
rm -rf "$snapshots"
echo "linux wrote $written_on_linux, windows wrote $written_on_windows;" \
  "linux read $read_on_linux, windows read $read_on_windows"
for line in "$written_on_windows" "$read_on_linux" "$read_on_windows"; do
  test "$line" = "$written_on_linux"
done

#!/usr/bin/env bash
# Builds the out-of-memory test for Windows with MinGW-w64 against the static
# library (an executable's replacement operator new does not reach a DLL's
# allocations) and runs it under wine64. Run after scripts/ci-mingw.sh, whose
# GoogleTest build and wine prefix it uses.
#
#   scripts/ci-mingw-oom.sh [build dir]     (default: build/mingw)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=$(realpath -m "${1:-build/mingw}")
toolchain="$source_dir/cmake/mingw-w64-x86_64.cmake"
gtest_prefix="$build_dir/googletest-install"
# Other builds share the machine: at most eight jobs.
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
bash scripts/deps.sh g++-mingw-w64-x86-64-posix wine64
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export PATH="/usr/lib/wine:$PATH"
wineserver64 -p
trap 'wineserver64 -k || true' EXIT
wine64 wineboot --init >/dev/null 2>&1 || true

echo "== out-of-memory test against the static library, under wine64"
cmake -S . -B "$build_dir/qortree-static" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Debug \
  -DQORTREE_SHARED=OFF -DQORTREE_WERROR=ON -DQORTREE_BUILD_EXAMPLES=OFF \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" >/dev/null
cmake --build "$build_dir/qortree-static" -j "$jobs" --target qortree_oom_test
# A failed test runs once more, for the reason scripts/ci-mingw.sh gives.
ctest --test-dir "$build_dir/qortree-static" -j "$jobs" --output-on-failure --no-tests=error \
  --repeat until-pass:2 -R '^OutOfMemory'

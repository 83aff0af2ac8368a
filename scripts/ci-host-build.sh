#!/usr/bin/env bash
# Checks that qortree leaves a host's build as it was, and that the library
# alone needs nothing but a compiler and CMake:
#   1. CMakePresets.json and CMakeLists.txt ask for the same CMake version;
#   2. a host that pulls qortree in with add_subdirectory, setting neither
#      BUILD_SHARED_LIBS nor a build type, keeps its cache and variables and
#      its own plain add_library static (tests/package/add_subdirectory fails
#      to configure otherwise), and its consumer host runs;
#   3. with GoogleTest and Google Benchmark hidden, the default configuration
#      skips the tests and the benchmarks and installs the library, and so
#      does the install-lib preset.
#
#   scripts/ci-host-build.sh [build dir]     (default: build/host-build)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${1:-build/host-build}")
# Other builds share the machine: at most eight jobs.
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
bash scripts/deps.sh
no_test_packages=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

echo "-- CMake version asked for by the presets and by CMakeLists.txt"
presets=$(python3 -c 'import json; v = json.load(open("CMakePresets.json"))["cmakeMinimumRequired"]; print("%d.%d" % (v["major"], v["minor"]))')
lists=$(sed -nE 's/^cmake_minimum_required\(VERSION ([0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
echo "presets: $presets, CMakeLists.txt: $lists"
if [ "$presets" != "$lists" ]; then
  echo "CMakePresets.json asks for CMake $presets, CMakeLists.txt for $lists" >&2
  exit 1
fi

echo "-- host without BUILD_SHARED_LIBS or build type (add_subdirectory)"
rm -rf "$build_dir/host"
cmake -S tests/package/add_subdirectory -B "$build_dir/host" -G Ninja | grep 'host library'
cmake --build "$build_dir/host" -j "$jobs"
"$build_dir/host/consumer_host"

echo "-- host that wants its libraries static and qortree shared"
rm -rf "$build_dir/host-static"
cmake -S tests/package/add_subdirectory -B "$build_dir/host-static" -G Ninja \
  -DBUILD_SHARED_LIBS=OFF -DQORTREE_SHARED=ON | grep 'host library'
cmake --build "$build_dir/host-static" -j "$jobs"
"$build_dir/host-static/consumer_host"

# The library is installed and something of every part is there.
check_install() {  # <prefix>
  local prefix=$1
  test -n "$(find "$prefix" -name 'libqortree.so*' -print -quit)"
  test -f "$prefix/include/qortree.h"
  test -f "$prefix/include/talista/export.h"
  test -n "$(find "$prefix" -name qortreeConfig.cmake -print -quit)"
  test -n "$(find "$prefix" -name qortree.pc -print -quit)"
  # The public headers' version is the CMake package's.
  local header package
  header=$(sed -nE 's/^#define QORTREE_VERSION_STRING "(.*)"$/\1/p' "$prefix/include/qortree/version.h")
  package=$(sed -nE 's/^set\(PACKAGE_VERSION "(.*)"\)$/\1/p' \
    "$(find "$prefix" -name qortreeConfigVersion.cmake -print -quit)")
  echo "version: header $header, CMake package $package"
  if [ -z "$header" ] || [ "$header" != "$package" ]; then
    echo "qortree/version.h says '$header', the CMake package '$package'" >&2
    return 1
  fi
}

echo "-- library alone, GoogleTest and Google Benchmark hidden: default options"
rm -rf "$build_dir/library" "$build_dir/library-prefix"
cmake -S . -B "$build_dir/library" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQORTREE_BUILD_BENCHMARKS=ON "${no_test_packages[@]}" >/dev/null
cmake --build "$build_dir/library" -j "$jobs"
cmake --install "$build_dir/library" --prefix "$build_dir/library-prefix" >/dev/null
check_install "$build_dir/library-prefix"
if [ -e "$build_dir/library/tests" ] || [ -e "$build_dir/library/bench" ]; then
  echo "tests or benchmarks were configured without their packages" >&2
  exit 1
fi

echo "-- library alone: the install-lib preset"
rm -rf build/install-lib "$build_dir/preset-prefix"
cmake --preset install-lib "${no_test_packages[@]}" >/dev/null
cmake --build --preset install-lib -j "$jobs"
cmake --install build/install-lib --prefix "$build_dir/preset-prefix" >/dev/null
check_install "$build_dir/preset-prefix"
echo "host build checks passed"

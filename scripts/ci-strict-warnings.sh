#!/usr/bin/env bash
# Builds the library the way a strict host does: the host of
# tests/package/add_subdirectory pulls qortree in with its own warning flags
# in CMAKE_CXX_FLAGS, warnings as errors, with g++ and with clang. That
# compiles the library's sources (src/, talista/) and, in the host's own
# translation units, the public headers under the host's flags. Both a
# Debug build (the asserts compiled in) and a Release build (the optimiser's
# flow warnings) are checked, and hosts that build as C++20.
#
#   scripts/ci-strict-warnings.sh [build dir]     (default: build/strict)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${1:-build/strict}")
jobs=8

bash scripts/deps.sh clang

failed=()
flags="-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Werror"
# compiler:build type:C++ standard of the host (the library builds with the
# host's standard, 17 or later).
for build in g++:Debug:17 g++:Release:17 clang++:Debug:17 clang++:Release:17 \
  g++:Release:20 clang++:Debug:20; do
  IFS=: read -r compiler type standard <<<"$build"
  echo "-- $type C++$standard host with $compiler: CMAKE_CXX_FLAGS=$flags"
  dir="$build_dir/$compiler-$type-$standard"
  rm -rf "$dir"
  cmake -S tests/package/add_subdirectory -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_CXX_STANDARD="$standard" >/dev/null
  # Every object of the library and of the host, so that the headers are
  # compiled as a host compiles them.
  checked=()
  while read -r object; do
    checked+=("$object")
  done < <(ninja -C "$dir" -t targets all | sed -nE 's/^([^:]+\.o): .*/\1/p')
  # Every warning is shown before the run fails.
  ninja -C "$dir" -j "$jobs" -k 0 "${checked[@]}" || failed+=("$compiler ($type, C++$standard)")
done
# A host that builds without run-time type information includes the headers
# too (the library itself keeps its own flags' choice).
read -ra flag_list <<<"$flags"
for compiler in g++ clang++; do
  echo "-- a host's translation unit with $compiler -fno-rtti"
  "$compiler" -std=c++17 "${flag_list[@]}" -fno-rtti -fsyntax-only -Iinclude -Italista/include \
    -I"$build_dir/$compiler-Debug-17/qortree/include" tests/package/consumer_host.cpp ||
    failed+=("$compiler (a host without run-time type information)")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "strict warnings: the library does not build clean with ${failed[*]}" >&2
  exit 1
fi
echo "strict warnings: the library and a host's use of its headers build clean with g++ and clang"

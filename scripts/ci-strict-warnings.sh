#!/usr/bin/env bash
# Builds the library's own sources the way a strict host does: the host's
# warning flags in CMAKE_CXX_FLAGS, warnings as errors, with g++ and with
# clang. Only the library target is built (tests, examples and benchmarks are
# the project's own and keep their own warning set).
#
#   scripts/ci-strict-warnings.sh [build dir]     (default: build/strict)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${1:-build/strict}")
jobs=$(nproc)

bash scripts/deps.sh clang

failed=()
flags="-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Werror"
for compiler in g++ clang++; do
  echo "-- library with $compiler: $flags"
  cmake -S . -B "$build_dir/$compiler" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
    -DQORTREE_BUILD_TESTS=OFF -DQORTREE_BUILD_EXAMPLES=OFF -DQORTREE_BUILD_BENCHMARKS=OFF \
    >/dev/null
  # Every warning of both compilers is shown before the run fails.
  cmake --build "$build_dir/$compiler" -j "$jobs" --target qortree -- -k 0 || failed+=("$compiler")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "strict warnings: the library does not build clean with ${failed[*]}" >&2
  exit 1
fi
echo "strict warnings: the library builds clean with g++ and clang"

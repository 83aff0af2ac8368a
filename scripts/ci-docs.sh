#!/usr/bin/env bash
# Builds the API reference (target `docs`) with Doxygen: fails on an
# undocumented public member or a broken reference.
#
#   scripts/ci-docs.sh [build dir]     (default: build/docs)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/docs}"
bash scripts/deps.sh doxygen python3
cmake -S . -B "$build_dir" -G Ninja -DQORTREE_BUILD_TESTS=OFF -DQORTREE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build_dir" --target docs
test -f "$build_dir/docs/html/classCQORObjTree.html"
echo "API reference: $build_dir/docs/html/index.html"

#!/usr/bin/env bash
# Builds the library and the example host optimised (the example preset: no
# tests, no benchmarks, so neither GoogleTest nor Google Benchmark is needed),
# on every core of the machine, then runs the host. Arguments are passed to
# the host (for example a component count, which times a large project:
# scripts/example.sh 1000000).
set -euo pipefail
cd "$(dirname "$0")/.."

# A compiler, CMake and Ninja are all the example needs; on Debian, what is
# missing of them is installed (as root).
bash scripts/deps.sh --only g++ cmake ninja-build

cmake --preset example >/dev/null
cmake --build --preset example -j "$(nproc)" --target qortree_example_host
exec build/example/examples/qortree_example_host "$@"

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
missing=()
command -v c++ >/dev/null || missing+=(g++)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "install these first: ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset example >/dev/null
cmake --build --preset example -j "$(nproc)" --target qortree_example_host
exec build/example/examples/qortree_example_host "$@"

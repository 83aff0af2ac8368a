#!/usr/bin/env bash
# Builds the library and its tests, then runs the tests with CTest.
# QORTREE_WERROR=ON turns compiler warnings into errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default -DQORTREE_WERROR="${QORTREE_WERROR:-OFF}" >/dev/null
cmake --build --preset default -j 8
ctest --preset default

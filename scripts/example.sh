#!/usr/bin/env bash
# Builds the library and the example host, then runs the host. Arguments are
# passed to the host (for example a component count: scripts/example.sh 1000000).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target qortree_example_host
exec build/debug/examples/qortree_example_host "$@"

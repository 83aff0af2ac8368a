#!/usr/bin/env bash
# Builds the library and the example host optimised (the release preset), then
# runs the host. Arguments are passed to the host (for example a component
# count, which times a large project: scripts/example.sh 1000000).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 8 --target qortree_example_host
exec build/release/examples/qortree_example_host "$@"

#!/usr/bin/env bash
# Builds the library and every test under ThreadSanitizer (the tsan preset,
# which adds the concurrent-readers test) and runs them. halt_on_error makes
# the first race report end its test with a failure, so any report fails
# this script.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset tsan -DQORTREE_WERROR=ON >/dev/null
cmake --build --preset tsan -j 8
TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1" ctest --preset tsan -j 8

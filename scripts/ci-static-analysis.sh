#!/usr/bin/env bash
# Static analysis of the library's sources (src/, talista/) and the headers
# they include: clang-tidy with the checks of .clang-tidy, over the compile
# commands of a CMake configure, and cppcheck. Fails on any finding of
# either; a finding that is wrong at one place is suppressed there, with the
# reason (// NOLINT(check): reason, // cppcheck-suppress id ; reason).
#
#   scripts/ci-static-analysis.sh [build dir]     (default: build/static-analysis)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${1:-build/static-analysis}")
jobs=8

bash scripts/deps.sh clang clang-tidy cppcheck

# The library alone, configured with clang for the compile commands; the
# export and version headers are made by the configure step itself.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DQORTREE_BUILD_TESTS=OFF -DQORTREE_BUILD_EXAMPLES=OFF -DQORTREE_BUILD_BENCHMARKS=OFF \
  >/dev/null

checked=()
while read -r source; do
  checked+=("$source")
done < <(python3 - "$build_dir/compile_commands.json" "$PWD" <<'EOF'
import json, os, sys
top = sys.argv[2]
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), top)
    if path.startswith(("src/", "talista/")):
        print(path)
EOF
)
[ "${#checked[@]}" -gt 0 ] || { echo "static analysis: no sources found" >&2; exit 1; }

failed=()

# run-clang-tidy takes regular expressions over the paths.
path_patterns() {
  local source
  for source in "$@"; do printf '%s\n' "/${source//./\\.}\$"; done
}
# Shows the findings only, without the invocations and the counts of the
# warnings that were not asked for.
tidy() {  # <source>...
  local patterns status=0
  mapfile -t patterns < <(path_patterns "$@")
  run-clang-tidy -p "$build_dir" -j "$jobs" -quiet "${patterns[@]}" >"$build_dir/tidy.log" 2>&1 ||
    status=$?
  # run-clang-tidy always asks for colours; a CI log reads better without.
  sed -E 's/\x1b\[[0-9;]*m//g' "$build_dir/tidy.log" |
    grep -vE '^(clang-tidy(-[0-9]+)? .* -p=|[0-9]+ warnings? generated\.$)' || true
  return "$status"
}

echo "-- clang-tidy over ${#checked[@]} sources"
tidy "${checked[@]}" || failed+=(clang-tidy)

# The include paths and definitions of the library's own compile commands.
cppcheck_args=(--enable=warning,performance,portability --error-exitcode=1 --inline-suppr
  --std=c++17 --language=c++ --quiet -j "$jobs"
  -Iinclude -Italista/include -I"$build_dir/include" -Isrc
  -DTALISTA_BUILDING -Dqortree_EXPORTS)
echo "-- cppcheck over ${#checked[@]} sources"
cppcheck "${cppcheck_args[@]}" "${checked[@]}" || failed+=(cppcheck)

if [ "${#failed[@]}" -gt 0 ]; then
  echo "static analysis: findings of ${failed[*]}" >&2
  exit 1
fi
echo "static analysis: clang-tidy and cppcheck find nothing in src/ and talista/"

#!/usr/bin/env bash
# Measures the line and branch coverage of the library (src/ and talista/) by
# the whole test suite: builds the coverage preset (Debug, --coverage), runs
# every test with CTest, then has gcovr write
#   build/coverage/coverage.txt           per-file lines (text)
#   build/coverage/coverage-branches.txt  per-file branches (text)
#   build/coverage/html/index.html        the annotated sources (HTML)
# and print the totals.
#
# Branches that gcc adds for exception unwinding and for code the compiler
# knows cannot run are not decisions of ours and are left out
# (--exclude-throw-branches, --exclude-unreachable-branches); so are the
# branches of assert() lines, whose failing side no passing run can take
# (their lines still count), and those of lines whose only decisions are a
# new or delete expression's (the null test of delete, the cleanup when a
# constructor throws): a line with an if, loop, ?:, && or || keeps its
# branches.
#
#   scripts/coverage.sh
#   scripts/coverage.sh --fail-under-line 99 --fail-under-branch 89
#
# With the thresholds it fails when either total falls below its figure.
set -euo pipefail
cd "$(dirname "$0")/.."

fail_line=""
fail_branch=""
while [ "$#" -gt 0 ]; do
  case "$1" in
    --fail-under-line) fail_line="$2"; shift 2 ;;
    --fail-under-branch) fail_branch="$2"; shift 2 ;;
    *) echo "usage: $0 [--fail-under-line PERCENT] [--fail-under-branch PERCENT]" >&2; exit 2 ;;
  esac
done

bash scripts/deps.sh gcovr

build_dir=build/coverage
# The preset updates the counters atomically (-fprofile-update=atomic): some
# tests read from several threads at once, and lost increments would give
# gcov negative branch counts.
cmake --preset coverage -DQORTREE_WERROR=ON >/dev/null
cmake --build --preset coverage -j 3
# Counts of an earlier run would add up with this one's.
find "$build_dir" -name '*.gcda' -delete
ctest --preset coverage -j 3

excluded_branches='.*\bassert\(.*|(?!.*(\bif\b|\bwhile\b|\bfor\b|\?|&&|\|\|)).*\b(new|delete)\b.*'
gcovr_args=(
  --root .
  --object-directory "$build_dir"
  --filter 'src/'
  --filter 'talista/'
  --exclude-throw-branches
  --exclude-unreachable-branches
  --exclude-branches-by-pattern "$excluded_branches"
  --exclude-directories "$build_dir/CMakeFiles/[0-9].*"
  -j 3
  # Only this build's counts: other build directories (a wine prefix among
  # them, which links the whole file system) are not searched.
  "$build_dir"
)
mkdir -p "$build_dir/html"
gcovr "${gcovr_args[@]}" --txt "$build_dir/coverage.txt" \
  --html-details "$build_dir/html/index.html" --html-title "qortree coverage"
gcovr "${gcovr_args[@]}" --branches --txt "$build_dir/coverage-branches.txt"

thresholds=()
[ -n "$fail_line" ] && thresholds+=(--fail-under-line "$fail_line")
[ -n "$fail_branch" ] && thresholds+=(--fail-under-branch "$fail_branch")
echo "== coverage of src/ and talista/ (report: $build_dir/html/index.html)"
# The summary goes with a report of its own in the build folder: gcovr
# replaces the file it is told to write, so no system path is ever named here.
gcovr "${gcovr_args[@]}" --print-summary --txt "$build_dir/coverage-summary.txt" "${thresholds[@]}"

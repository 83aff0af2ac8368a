#!/usr/bin/env bash
# Builds the API reference (target `docs`) with Doxygen: fails on an
# undocumented public member or a broken reference. Then checks the pages
# against the headers (scripts/check_reference.py: the tree's sections with
# their introductions, the include, the internals' mark, no dead anchor, no
# machine path in a title), and compiles and runs the main page's quick
# start against the library, as a host would, with warnings as errors.
#
#   scripts/ci-docs.sh [build dir]     (default: build/docs)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/docs}"
bash scripts/deps.sh doxygen python3
cmake -S . -B "$build_dir" -G Ninja -DQORTREE_BUILD_TESTS=OFF -DQORTREE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build_dir" -j 4 --target docs
html="$build_dir/docs/html"
test -f "$html/classCQORObjTree.html"
python3 scripts/check_reference.py "$html" .

echo "== the main page's quick start, compiled and run"
quick="$build_dir/quick_start"
mkdir -p "$quick"
# The first C++ block of the main page is the quick start.
awk '/^```cpp$/ { inside = 1; next } inside && /^```$/ { exit } inside' docs/api/mainpage.md \
  >"$quick/quick_start.cpp"
grep -q 'int main' "$quick/quick_start.cpp"
cmake --build "$build_dir" -j 4 --target qortree
lib_dir="$(cd "$build_dir" && pwd)"
# The library's own include directories, as its target hands them to a host.
"${CXX:-c++}" -std=c++17 -Wall -Wextra -Wpedantic -Werror \
  -I include -I talista/include -I "$build_dir/include" \
  "$quick/quick_start.cpp" -o "$quick/quick_start" \
  -L "$lib_dir" -lqortree -Wl,-rpath,"$lib_dir"
"$quick/quick_start" >"$quick/output.txt"
echo "API reference: $html/index.html (quick start: $quick/output.txt)"

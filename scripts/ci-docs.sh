#!/usr/bin/env bash
# Builds the API reference (target `docs`) with Doxygen: fails on an
# undocumented public member or a broken reference. Then checks the pages
# against the headers (scripts/check_reference.py: the tree's sections with
# their introductions in the header's order, the main page's links, the
# include, the internals' mark, no dead anchor, no machine path in a
# title), and compiles and runs the main page's quick
# start and the guide's first host against the library, as a host would,
# with warnings as errors.
#
#   scripts/ci-docs.sh [build dir]     (default: build/docs)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/docs}"
bash scripts/deps.sh doxygen python3
cmake -S . -B "$build_dir" -G Ninja -DQORTREE_BUILD_TESTS=OFF -DQORTREE_BUILD_EXAMPLES=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j 4 --target docs
html="$build_dir/docs/html"
test -f "$html/classCQORObjTree.html"
python3 scripts/check_reference.py "$html" .

echo "== the main page's quick start and the guide's first host, compiled and run"
cmake --build "$build_dir" -j 4 --target qortree
lib_dir="$(cd "$build_dir" && pwd)"
for page in docs/api/mainpage.md docs/guide.md; do
  program="$build_dir/programs/$(basename "$page" .md)"
  mkdir -p "$(dirname "$program")"
  # The first C++ block of the page is its whole program.
  awk '/^```cpp$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$page" >"$program.cpp"
  grep -q 'int main' "$program.cpp"
  # The library's own include directories, as its target hands them to a host.
  "${CXX:-c++}" -std=c++17 -Wall -Wextra -Wpedantic -Werror \
    -I include -I talista/include -I "$build_dir/include" \
    "$program.cpp" -o "$program" -L "$lib_dir" -lqortree -Wl,-rpath,"$lib_dir"
  "$program" >"$program.txt"
done
echo "API reference: $html/index.html (the programs' output: $build_dir/programs/)"

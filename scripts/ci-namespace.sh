#!/usr/bin/env bash
# Checks the library built in a namespace of its own (QORTREE_NAMESPACE):
#   1. every header and source of the library opens and closes the namespace
#      (QORTREE_NAMESPACE_BEGIN/END, TALISTA_NAMESPACE_BEGIN/END in talista);
#   2. the whole test suite builds and passes against the namespaced library,
#      warnings as errors (a source left outside the namespace does not
#      compile there: the names it defines are not found at global scope);
#   3. the shared library exports nothing outside the namespace;
#   4. a host with a CTreeNode, CIdList and CollectIds of its own
#      (tests/package/clash_host.cpp) builds and runs against it: shared and
#      static, installed (find_package, pkg-config) and pulled in with
#      add_subdirectory.
#
#   scripts/ci-namespace.sh [build dir]     (default: build/namespace)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=$(realpath -m "${1:-build/namespace}")
namespace=plantdb
# Other builds share the machine: at most eight jobs.
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

bash scripts/deps.sh pkg-config

echo "-- every file of the library opens and closes the namespace"
missing=()
while read -r file; do
  prefix=QORTREE
  case "$file" in talista/*) prefix=TALISTA ;; esac
  for macro in "${prefix}_NAMESPACE_BEGIN" "${prefix}_NAMESPACE_END"; do
    grep -qx "$macro" "$file" || missing+=("$file: no line $macro")
  done
done < <(find include/qortree talista/include src talista/src -name '*.h' -o -name '*.cpp' |
  grep -vx 'talista/include/talista/export.h' | sort)
if [ "${#missing[@]}" -gt 0 ]; then
  printf '%s\n' "${missing[@]}" >&2
  exit 1
fi

echo "-- tests against the library in namespace $namespace"
rm -rf "$build_dir"
cmake -S . -B "$build_dir/tests" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQORTREE_WERROR=ON \
  -DQORTREE_NAMESPACE="$namespace" >/dev/null
cmake --build "$build_dir/tests" -j "$jobs"
ctest --test-dir "$build_dir/tests" -j "$jobs" --output-on-failure --no-tests=error

echo "-- the shared library exports its namespace only"
library=$(find "$build_dir/tests" -maxdepth 1 -name 'libqortree*.so' -print -quit)
outside=$(nm -D --defined-only -C "$library" | cut -d' ' -f3- |
  grep -vE "^((typeinfo|typeinfo name|vtable) for )?$namespace::" || true)
if [ -n "$outside" ]; then
  echo "exported outside namespace $namespace:" >&2
  echo "$outside" >&2
  exit 1
fi

for shared in ON OFF; do
  prefix="$build_dir/prefix-$shared"
  echo "-- clash host, QORTREE_SHARED=$shared: installed package"
  cmake -S . -B "$build_dir/library-$shared" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQORTREE_SHARED="$shared" -DQORTREE_NAMESPACE="$namespace" -DQORTREE_WERROR=ON \
    -DQORTREE_BUILD_TESTS=OFF -DQORTREE_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$build_dir/library-$shared" -j "$jobs"
  cmake --install "$build_dir/library-$shared" --prefix "$prefix" >/dev/null
  cmake -S tests/package/namespace_host -B "$build_dir/find-package-$shared" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DQORTREE_SHARED="$shared" >/dev/null
  cmake --build "$build_dir/find-package-$shared" -j "$jobs"
  LD_LIBRARY_PATH="$prefix/lib" "$build_dir/find-package-$shared/clash_host"

  echo "-- clash host, QORTREE_SHARED=$shared: add_subdirectory"
  cmake -S tests/package/namespace_host -B "$build_dir/add-subdirectory-$shared" -G Ninja \
    -DQORTREE_SOURCE_DIR="$source_dir" -DQORTREE_NAMESPACE="$namespace" \
    -DQORTREE_SHARED="$shared" >/dev/null
  cmake --build "$build_dir/add-subdirectory-$shared" -j "$jobs"
  "$build_dir/add-subdirectory-$shared/clash_host"
done

echo "-- clash host: pkg-config (shared, static)"
for build in ON:qortree OFF:qortree-static; do
  IFS=: read -r shared pc <<<"$build"
  prefix="$build_dir/prefix-$shared"
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs --static "$pc")
  echo "pkg-config --cflags --libs --static $pc: $flags"
  # shellcheck disable=SC2086  # the flags are words
  c++ -std=c++17 -o "$build_dir/pkg-config-$pc" tests/package/clash_host.cpp $flags
  LD_LIBRARY_PATH="$prefix/lib" "$build_dir/pkg-config-$pc"
done
echo "namespace checks passed"

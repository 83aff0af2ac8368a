#!/usr/bin/env bash
# Checks qortree as a package a host adopts, and the builds CI must keep
# passing besides the default one:
#   1. installs a shared release build into a temporary prefix; builds and runs
#      the consumer host with find_package, with add_subdirectory and with the
#      flags pkg-config gives;
#   2. checks that the shared library's dynamic symbol table holds only the
#      exported classes and functions;
#   3. does the same install and consumer checks for the static library;
#   4. installs shared, static, Debug and Release builds into one prefix and
#      checks that a host gets the kind and build type it asks for;
#   5. installs the example host, and a host pulled in with add_subdirectory
#      (QORTREE_INSTALL=ON), beside the library and starts them from there;
#   6. builds and runs the whole test suite against the static library, and
#      with clang, warnings as errors.
#
#   scripts/ci-package.sh [build dir]     (default: build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=$(realpath -m "${1:-build/package}")
# Other builds share the machine: at most eight jobs.
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

bash scripts/deps.sh pkg-config clang

prefix_root=$(mktemp -d)
trap 'rm -rf "$prefix_root"' EXIT

configure() {  # <build dir> <cmake arguments...>
  local dir=$1
  shift
  cmake -S "$source_dir" -B "$dir" -G Ninja -DQORTREE_WERROR=ON "$@" >/dev/null
}

# Installs the library built with the given arguments into $prefix_root/<name>.
install_library() {  # <name> <cmake arguments...>
  local name=$1
  shift
  configure "$build_dir/$name-library" -DCMAKE_BUILD_TYPE=Release \
    -DQORTREE_BUILD_TESTS=OFF -DQORTREE_BUILD_EXAMPLES=OFF "$@"
  cmake --build "$build_dir/$name-library" -j "$jobs"
  cmake --install "$build_dir/$name-library" --prefix "$prefix_root/$name" >/dev/null
  # A build tree is no package: find_package, pointed at it, must not take it
  # for one (its config file would name a targets file that is not there).
  local found
  found=$(cd "$prefix_root" && cmake --find-package -DNAME=qortree -DCOMPILER_ID=GNU \
    -DLANGUAGE=CXX -DMODE=EXIST -DCMAKE_PREFIX_PATH="$build_dir/$name-library" 2>&1 || true)
  # (CMake's find-package mode also prints a usage line of its own.)
  if ! grep -q "qortree not found" <<<"$found" || grep -q "CMake Error at" <<<"$found"; then
    echo "find_package, pointed at the build tree $build_dir/$name-library: $found" >&2
    return 1
  fi
}

# Builds and runs both consumer projects against the install in
# $prefix_root/<name> and against the source tree, and compiles the host once
# more with nothing but what pkg-config says.
check_consumers() {  # <name> <BUILD_SHARED_LIBS value>
  local name=$1 shared=$2 prefix=$prefix_root/$1
  echo "-- find_package consumer ($name)"
  cmake -S tests/package/find_package -B "$build_dir/$name-find-package" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$build_dir/$name-find-package" -j "$jobs"
  "$build_dir/$name-find-package/consumer_host"
  check_version_compatibility "$name"

  # The static library's target hands QORTREE_STATIC_DEFINE (empty export
  # macros) to its hosts; the shared library's must not.
  local targets has_define=OFF
  targets=$(find "$prefix" -name 'qortree-*-targets.cmake' -print -quit)
  if grep -q QORTREE_STATIC_DEFINE "$targets"; then has_define=ON; fi
  if [ "$has_define" = "$shared" ]; then
    echo "qortree::qortree of the $name library: QORTREE_STATIC_DEFINE is $has_define" >&2
    return 1
  fi

  echo "-- add_subdirectory consumer ($name)"
  cmake -S tests/package/add_subdirectory -B "$build_dir/$name-add-subdirectory" -G Ninja \
    -DQORTREE_SOURCE_DIR="$source_dir" -DBUILD_SHARED_LIBS="$shared" >/dev/null
  cmake --build "$build_dir/$name-add-subdirectory" -j "$jobs"
  "$build_dir/$name-add-subdirectory/consumer_host"

  echo "-- pkg-config consumer ($name)"
  local pc_dir flags pc_name=qortree
  if [ "$shared" = OFF ]; then pc_name=qortree-static; fi
  pc_dir=$(dirname "$(find "$prefix" -name "$pc_name.pc" -print -quit)")
  flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs --static "$pc_name")
  echo "pkg-config --cflags --libs --static $pc_name: $flags"
  # shellcheck disable=SC2086  # the flags are words
  c++ -std=c++17 -o "$build_dir/$name-pkg-config-host" tests/package/consumer_host.cpp $flags
  LD_LIBRARY_PATH="$(dirname "$pc_dir")" "$build_dir/$name-pkg-config-host"
}

# The package accepts a request for its own major version and refuses the next
# major version.
check_version_compatibility() {  # <name>
  local prefix=$prefix_root/$1 version major
  version=$(sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)")$/\1/p' \
    "$(find "$prefix" -name qortreeConfigVersion.cmake -print -quit)")
  major=${version%%.*}
  echo "-- version check: $version accepts $version, refuses $((major + 1)).0"
  cmake -S tests/package/find_package -B "$build_dir/$1-version" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DQORTREE_REQUIRED_VERSION="$version" >/dev/null
  if cmake -S tests/package/find_package -B "$build_dir/$1-version" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DQORTREE_REQUIRED_VERSION="$((major + 1)).0" \
    >/dev/null 2>&1; then
    echo "the package accepted a request for version $((major + 1)).0" >&2
    return 1
  fi
}

# Every defined dynamic symbol of the library must belong to a class or
# function that a public header marks QORTREE_EXPORT or TALISTA_EXPORT: its
# members (nested classes included), its vtable and type information.
check_symbol_table() {  # <library> <include dir>
  local library=$1 include_dir=$2 classes functions
  classes=$(grep -rhoE '(class|struct) (QORTREE|TALISTA)_EXPORT [A-Za-z_<>]+' "$include_dir" |
    awk '{print $3}' | sort -u | paste -sd'|')
  functions=$(grep -rhoE '^(QORTREE|TALISTA)_EXPORT [^(]* [A-Za-z_]+\(' "$include_dir" |
    sed -E 's/.* ([A-Za-z_]+)\($/\1/' | sort -u | paste -sd'|')
  local allowed="^(($classes)(::[A-Za-z_]+)*::|(typeinfo|typeinfo name|vtable) for ($classes)(::[A-Za-z_]+)*\$|($functions)\\()"
  local all stray
  all=$(nm -D --defined-only -C "$library" | cut -d' ' -f3-)
  stray=$(grep -vE "$allowed" <<<"$all" || true)
  echo "$(wc -l <<<"$all") exported symbols"
  if [ -n "$stray" ]; then
    echo "symbols exported that belong to no exported class or function:" >&2
    echo "$stray" >&2
    return 1
  fi
}

echo "== shared library: install and consumers"
install_library shared -DQORTREE_SHARED=ON
check_consumers shared ON

echo "== shared library: a host built with the checked standard library (-D_GLIBCXX_DEBUG)"
# The release library was built without it: a host that turns it on must still
# share every exported class's layout with the library (no standard-library
# type inside one), hear its callbacks and use its own component maps.
cmake -S tests/package/find_package -B "$build_dir/shared-glibcxx-debug" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix_root/shared" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-D_GLIBCXX_DEBUG -D_GLIBCXX_DEBUG_PEDANTIC" >/dev/null
cmake --build "$build_dir/shared-glibcxx-debug" -j "$jobs"
"$build_dir/shared-glibcxx-debug/consumer_host"

echo "== shared library: dynamic symbol table"
check_symbol_table "$(find "$prefix_root/shared" -name 'libqortree.so' -print -quit)" \
  "$prefix_root/shared/include"

echo "== static library: install and consumers"
install_library static -DQORTREE_SHARED=OFF
check_consumers static OFF

echo "== one prefix: shared and static, Release and Debug side by side"
# Each build adds its own library files, export set and pkg-config file; a
# host chooses the kind with QORTREE_SHARED and gets the files of its build
# type.
combined=$prefix_root/combined
for build in shared:Release:ON static:Release:OFF shared:Debug:ON static:Debug:OFF; do
  IFS=: read -r kind type shared <<<"$build"
  configure "$build_dir/combined-$kind-$type" -DCMAKE_BUILD_TYPE="$type" -DQORTREE_SHARED="$shared" \
    -DQORTREE_BUILD_TESTS=OFF -DQORTREE_BUILD_EXAMPLES=OFF
  cmake --build "$build_dir/combined-$kind-$type" -j "$jobs"
  cmake --install "$build_dir/combined-$kind-$type" --prefix "$combined" >/dev/null
done
for build in ON:Release:libqortree.so.0 OFF:Release: ON:Debug:libqortreed.so.0 OFF:Debug:; do
  IFS=: read -r shared type library <<<"$build"
  dir="$build_dir/combined-host-$shared-$type"
  cmake -S tests/package/find_package -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$combined" \
    -DCMAKE_BUILD_TYPE="$type" -DQORTREE_SHARED="$shared" >/dev/null
  cmake --build "$dir" -j "$jobs"
  LD_LIBRARY_PATH="$combined/lib" "$dir/consumer_host"
  linked=$(LD_LIBRARY_PATH="$combined/lib" ldd "$dir/consumer_host" | sed -nE 's/^\s*(libqortree[^ ]*) .*/\1/p')
  echo "QORTREE_SHARED=$shared, $type host links: ${linked:-the static library}"
  if [ "$linked" != "$library" ]; then
    echo "a $type host with QORTREE_SHARED=$shared links '$linked', not '$library'" >&2
    exit 1
  fi
done
for pc in qortree qortreed qortree-static qortree-staticd; do
  PKG_CONFIG_PATH="$combined/lib/pkgconfig" pkg-config --exists "$pc"
done

echo "== a host installed beside the library starts (install RPATH \$ORIGIN/../lib)"
configure "$build_dir/beside-library" -DCMAKE_BUILD_TYPE=Release -DQORTREE_BUILD_TESTS=OFF
cmake --build "$build_dir/beside-library" -j "$jobs"
cmake --install "$build_dir/beside-library" --prefix "$prefix_root/beside" >/dev/null
"$prefix_root/beside/bin/qortree_example_host" >/dev/null
cmake -S tests/package/add_subdirectory -B "$build_dir/beside-host" -G Ninja \
  -DQORTREE_SOURCE_DIR="$source_dir" -DQORTREE_INSTALL=ON >/dev/null
cmake --build "$build_dir/beside-host" -j "$jobs"
cmake --install "$build_dir/beside-host" --prefix "$prefix_root/beside-host" >/dev/null
env -u LD_LIBRARY_PATH "$prefix_root/beside-host/bin/consumer_host"

echo "== static library: tests"
configure "$build_dir/static-tests" -DCMAKE_BUILD_TYPE=Debug -DQORTREE_SHARED=OFF \
  -DQORTREE_BUILD_EXAMPLES=OFF
cmake --build "$build_dir/static-tests" -j "$jobs"
ctest --test-dir "$build_dir/static-tests" -j "$jobs" --output-on-failure --no-tests=error

echo "== clang: tests"
configure "$build_dir/clang-tests" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build_dir/clang-tests" -j "$jobs"
ctest --test-dir "$build_dir/clang-tests" -j "$jobs" --output-on-failure --no-tests=error

echo "package checks passed"

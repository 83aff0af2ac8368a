#!/usr/bin/env bash
# Builds the Debian packages (libqortree<major>, libqortree-dev with the static
# library beside the shared one, libqortree-doc with the HTML reference) with
# CPack, with Debian's build flags and the build's default prefix, checks
# their layout and control fields and runs lintian over them, installs them
# with dpkg, builds and runs the consumer host against them with find_package
# (shared and static) and with pkg-config, then purges them and checks that
# nothing of them is left. Installs into /usr, so it needs root (CI runs as
# root).
#
#   scripts/ci-deb.sh [build dir]     (default: build/deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${1:-build/deb}")
# Other builds share the machine: at most eight jobs.
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

bash scripts/deps.sh dpkg-dev file pkg-config lintian doxygen

if [ "$(id -u)" -ne 0 ]; then
  echo "installing the packages needs root" >&2
  exit 1
fi

runtime="libqortree$(sed -nE 's/^  VERSION ([0-9]+)\..*/\1/p' CMakeLists.txt)"
packages=(libqortree-dev libqortree-doc "$runtime")
purge() { dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; }
purge  # what an interrupted run may have left
trap purge EXIT

echo "-- packages"
rm -rf "$build_dir"
# The flags a Debian package build gets (hardening included); CMake takes
# CXXFLAGS and LDFLAGS from the environment when it first configures. No
# install prefix is given: the packages install under /usr whatever it is.
# The static library is built first, in a directory of its own, and the
# shared build's packages take its part.
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --preset install-lib -B "$build_dir/static" -DQORTREE_SHARED=OFF >/dev/null
cmake --build "$build_dir/static" -j "$jobs"
cmake --preset install-lib -B "$build_dir/library" -DQORTREE_DEB_STATIC_BUILD_DIR="$build_dir/static" \
  >/dev/null
cmake --build "$build_dir/library" -j "$jobs" --target all docs
unset CXXFLAGS LDFLAGS
(cd "$build_dir/library" && cpack -G DEB >/dev/null)
debs=("$build_dir"/library/*.deb)
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"):"
  dpkg-deb --field "$deb" Package Version Architecture Multi-Arch Depends
done

echo "-- layout and control fields"
deb_of() { ls "$build_dir/library/$1"_*.deb; }
field() { dpkg-deb --field "$(deb_of "$1")" "$2"; }
files() { dpkg-deb --contents "$(deb_of "$1")" | awk '{print $6}' | sed 's|^\./|/|'; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expect() {  # <what> <condition...>
  local what=$1
  shift
  if ! "$@"; then
    echo "Debian packages: $what" >&2
    exit 1
  fi
}
# (grep reads all: with pipefail, its early exit would fail dpkg-deb.)
has_file() { grep -qxF "$2" <<<"$(files "$1")"; }
expect "${#debs[@]} packages made, not 3" test "${#debs[@]}" -eq 3
for p in "${packages[@]}"; do
  expect "$p installs outside /usr" test -z "$(files "$p" | grep -vE '^/(usr(/.*)?)?$')"
done
expect "$runtime is not Multi-Arch: same" test "$(field "$runtime" Multi-Arch)" = same
expect "$runtime's library is not in /usr/lib/$multiarch" \
  has_file "$runtime" "/usr/lib/$multiarch/libqortree.so.0"
expect "libqortree-dev lacks the static library" has_file libqortree-dev "/usr/lib/$multiarch/libqortree.a"
for f in libqortree.so pkgconfig/qortree.pc pkgconfig/qortree-static.pc \
  cmake/qortree/qortree-shared-targets.cmake cmake/qortree/qortree-static-targets.cmake; do
  expect "libqortree-dev lacks $f" has_file libqortree-dev "/usr/lib/$multiarch/$f"
done
expect "libqortree-dev does not depend on $runtime of its version" \
  test "$(field libqortree-dev Depends)" = "$runtime (= $(field "$runtime" Version))"
expect "libqortree-doc is not Architecture: all" test "$(field libqortree-doc Architecture)" = all
expect "libqortree-doc lacks the reference" \
  has_file libqortree-doc /usr/share/doc/libqortree-dev/html/index.html
for p in "${packages[@]}"; do
  expect "$p lacks its copyright file" has_file "$p" "/usr/share/doc/$p/copyright"
done

echo "-- lintian"
# Errors and warnings fail; what the packages override (with the reason, in
# cmake/debian/) does not.
lintian --fail-on error,warning "${debs[@]}"

echo "-- dpkg -i"
if ! dpkg -i "${debs[@]}"; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -f install -y -qq
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" | grep -q "install ok installed"
done

echo "-- find_package consumers against the installed packages (shared, static)"
for shared in ON OFF; do
  dir="$build_dir/find-package-$shared"
  cmake -S tests/package/find_package -B "$dir" -G Ninja -DQORTREE_SHARED="$shared" >/dev/null
  grep -q 'qortree_DIR:PATH=/usr/lib/' "$dir/CMakeCache.txt"
  cmake --build "$dir" -j "$jobs"
  "$dir/consumer_host"
  linked=$(ldd "$dir/consumer_host" | grep -c libqortree || true)
  expect "the consumer of QORTREE_SHARED=$shared links libqortree.so $linked times" \
    test "$linked" -eq "$([ "$shared" = ON ] && echo 1 || echo 0)"
done

echo "-- pkg-config consumers against the installed packages (shared, static)"
flags=$(pkg-config --cflags --libs qortree)
echo "pkg-config --cflags --libs qortree: $flags"
# A system library brings no -I or -L of the system directories.
if [ "$(echo "$flags" | xargs)" != "-lqortree" ]; then
  echo "pkg-config gives more than -lqortree for the system package" >&2
  exit 1
fi
# shellcheck disable=SC2086  # the flags are words
c++ -std=c++17 -o "$build_dir/pkg-config-host" tests/package/consumer_host.cpp $flags
"$build_dir/pkg-config-host"
flags=$(pkg-config --cflags --libs --static qortree-static)
echo "pkg-config --cflags --libs --static qortree-static: $flags"
# shellcheck disable=SC2086  # the flags are words
c++ -std=c++17 -static-libstdc++ -o "$build_dir/pkg-config-static-host" tests/package/consumer_host.cpp \
  -Wl,-Bstatic $flags -Wl,-Bdynamic
"$build_dir/pkg-config-static-host"

echo "-- dpkg --purge"
listed=$(dpkg -L "${packages[@]}" | sort -u)
dpkg --purge "${packages[@]}"
trap - EXIT
left=()
while read -r path; do
  # Directories the system holds anyway (/usr, /usr/include, ...) stay.
  if [ -e "$path" ] && ! { [ -d "$path" ] && [ -n "$(ls -A "$path")" ]; }; then left+=("$path"); fi
done <<<"$listed"
for path in /usr/include/qortree /usr/include/talista /usr/include/qortree.h; do
  if [ -e "$path" ]; then left+=("$path"); fi
done
if [ "${#left[@]}" -gt 0 ]; then
  echo "left behind after purging the packages:" >&2
  printf '  %s\n' "${left[@]}" >&2
  exit 1
fi
if pkg-config --exists qortree; then
  echo "pkg-config still finds qortree after purging the packages" >&2
  exit 1
fi
echo "Debian package checks passed"

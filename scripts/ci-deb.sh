#!/usr/bin/env bash
# Builds the Debian packages (libqortree<major>, libqortree-dev) with CPack,
# with Debian's build flags, checks them with lintian, installs them with dpkg, builds and runs the consumer host against them with
# find_package and with pkg-config, then purges them and checks that nothing
# of them is left. Installs into /usr, so it needs root (CI runs as root).
#
#   scripts/ci-deb.sh [build dir]     (default: build/deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${1:-build/deb}")
# Other builds share the machine: at most eight jobs.
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

bash scripts/deps.sh dpkg-dev file pkg-config lintian

if [ "$(id -u)" -ne 0 ]; then
  echo "installing the packages needs root" >&2
  exit 1
fi

packages=(libqortree-dev "libqortree$(sed -nE 's/^  VERSION ([0-9]+)\..*/\1/p' CMakeLists.txt)")
purge() { dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; }
purge  # what an interrupted run may have left
trap purge EXIT

echo "-- packages"
rm -rf "$build_dir"
# The flags a Debian package build gets (hardening included); CMake takes
# CXXFLAGS and LDFLAGS from the environment when it first configures.
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake --preset install-lib -B "$build_dir/library" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build_dir/library" -j "$jobs"
(cd "$build_dir/library" && cpack -G DEB >/dev/null)
debs=("$build_dir"/library/*.deb)
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"):"
  dpkg-deb --field "$deb" Package Version Depends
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

echo "-- find_package consumer against the installed package"
cmake -S tests/package/find_package -B "$build_dir/find-package" -G Ninja >/dev/null
grep -q 'qortree_DIR:PATH=/usr/lib/' "$build_dir/find-package/CMakeCache.txt"
cmake --build "$build_dir/find-package" -j "$jobs"
"$build_dir/find-package/consumer_host"

echo "-- pkg-config consumer against the installed package"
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

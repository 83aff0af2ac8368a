#!/usr/bin/env bash
# Runs the first steps of CI on a fresh Debian: makes a minimal Debian 12 root
# with debootstrap (its minbase variant, git added, as a machine that just
# cloned the repository has), clones this repository's committed HEAD into it
# and runs, inside it with chroot, scripts/deps.sh, the tool check, the
# README's two commands (scripts/test.sh, scripts/example.sh) and
# scripts/ci-host-build.sh (which runs python3 first thing). A program that a
# script runs but no script installs fails here. Takes about a minute, most
# of it debootstrap's downloads; needs root. The root is removed afterwards.
#
#   scripts/ci-fresh-root.sh [build dir]     (default: build/fresh-root)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${1:-build/fresh-root}")
root="$build_dir/root"

if [ "$(id -u)" -ne 0 ]; then
  echo "debootstrap and chroot need root" >&2
  exit 1
fi
bash scripts/deps.sh debootstrap

# The mirror this machine's apt uses (its first that is not the security one).
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  if [ -f "$file" ]; then sources+=("$file"); fi
done
mirror=$(sed -nE 's/^URIs: *([^ ]+).*/\1/p; s/^deb +(\[[^]]*\] +)?([^ ]+) +bookworm .*/\2/p' \
  "${sources[@]}" | grep -v security | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

# Only what this script mounted, innermost first; then the root goes (it
# never leaves the build folder's file system). The root's /dev holds the
# device nodes debootstrap made, not the machine's.
remove_root() {
  local point
  for point in "$root/dev/shm" "$root/proc"; do
    if mountpoint -q "$point"; then umount "$point"; fi
  done
  rm -rf --one-file-system "$root"
}
trap remove_root EXIT
remove_root
mkdir -p "$build_dir"

echo "-- debootstrap --variant=minbase --include=git bookworm ($mirror)"
start=$SECONDS
debootstrap --variant=minbase --include=git bookworm "$root" "$mirror" >"$build_dir/debootstrap.log"
echo "root made in $((SECONDS - start)) s"
mount -t proc proc "$root/proc"
mkdir -p "$root/dev/shm"
mount -t tmpfs shm "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"

git clone -q "$PWD" "$root/src/qortree"

# Inside: a clean environment, as CI has it.
inside() {  # <command>
  echo "-- in the fresh root: $1"
  local step=$SECONDS
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin CI=true \
    bash -c "cd /src/qortree && $1"
  echo "-- $1: $((SECONDS - step)) s"
}
inside "bash scripts/deps.sh"
inside "bash scripts/ci-tools.sh"
inside "bash scripts/test.sh"
inside "bash scripts/example.sh"
inside "bash scripts/ci-host-build.sh"
echo "fresh root checks passed in $((SECONDS - start)) s"

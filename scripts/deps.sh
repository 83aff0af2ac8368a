#!/usr/bin/env bash
# Installs what building and testing qortree needs, when it is missing, and
# the packages named as arguments. Debian packages only; installing needs root
# (CI runs as root). Does nothing when everything is already there.
# scripts/tools.txt says which package brings each program the scripts run.
#
#   scripts/deps.sh [package...]
#   scripts/deps.sh --list        prints the packages it always installs
#   scripts/deps.sh --only package...   installs just these (the example
#                                 needs no test framework)
set -euo pipefail

# python3 reads CMakePresets.json and compile_commands.json in the CI scripts;
# binutils (a dependency of g++) brings nm and strip.
packages=(g++ binutils cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev python3)
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
if [ "${1:-}" = "--only" ]; then
  shift
  packages=("$@")
elif [ "$#" -gt 0 ]; then
  packages+=("$@")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: install these packages first: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"

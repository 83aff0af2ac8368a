#!/usr/bin/env bash
# Installs what building and testing qortree needs, when it is missing.
# Debian packages only; installing needs root (CI runs as root). Does nothing
# when everything is already there.
set -euo pipefail

# python3 reads CMakePresets.json and compile_commands.json in the CI scripts.
packages=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev python3)
if [ "$#" -gt 0 ]; then packages+=("$@"); fi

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

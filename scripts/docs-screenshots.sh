#!/usr/bin/env bash
# Builds the API reference (scripts/ci-docs.sh) and takes screenshots of its
# main page and of the tree's class page with headless chromium, to look at
# them as a reader would: <build dir>/screenshots/*.png. Not part of CI.
#
#   scripts/docs-screenshots.sh [build dir]     (default: build/docs)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/docs}"
bash scripts/ci-docs.sh "$build_dir"
bash scripts/deps.sh chromium
html="$(cd "$build_dir/docs/html" && pwd)"
shots="$build_dir/screenshots"
mkdir -p "$shots"
profile="$(mktemp -d "$PWD/$build_dir/chromium-profile.XXXXXX")"
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$profile")
# chromium's sandbox refuses to run as root.
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
for page in index classCQORObjTree; do
  chromium "${flags[@]}" --window-size=1280,4000 --screenshot="$PWD/$shots/$page.png" \
    "file://$html/$page.html" 2>"$shots/$page.log"
  echo "$shots/$page.png"
done

#!/usr/bin/env bash
# Checks that the layers depend one way: every talista header compiles on its
# own with nothing but talista's include directory, as the shared library's
# user, as its builder and as the static library's user. A talista header that
# reached up into qortree (its generated export header included) fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for header in talista/include/talista/*.h; do
  name=$(basename "$header")
  for side in "" -DTALISTA_BUILDING -DTALISTA_STATIC_DEFINE; do
    echo "#include \"talista/$name\"" > "$work/unit.cpp"
    # shellcheck disable=SC2086  # an empty side is no argument
    c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror $side -Italista/include \
      -fsyntax-only "$work/unit.cpp"
  done
done
echo "talista headers compile on their own: $(ls talista/include/talista/*.h | wc -l) headers"

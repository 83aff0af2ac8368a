#!/usr/bin/env bash
# Checks that the layers depend one way: every talista header compiles on its
# own with nothing but talista's include directory, as the shared library's
# user, as its builder and as the static library's user. A talista header that
# reached up into qortree (its generated export header included) fails here.
set -euo pipefail
cd "$(dirname "$0")/.."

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

# The library's own layers (docs/guide.md, "How the source is laid out"): each
# folder of src/ includes, of the library's internal headers, only those of
# its own folder and of the layers below it. Public headers (qortree/,
# talista/) may be included anywhere.
#   src/ids, src/compmap     nothing but their own
#   src/node                 its own, and the description of the kinds
#   src/tree (its files)     node, compmap and src/tree's own headers
#   src/tree/<concern>/      the same, and its own folder's headers
allowed() {
  local dir=$1 header=$2
  case "$dir" in
    src/ids | src/compmap) [[ $header == "${dir#src/}/"* ]] ;;
    src/node) [[ $header == node/* || $header == tree/kinds.h ]] ;;
    src/tree) [[ $header == node/* || $header == compmap/* || $header =~ ^tree/[^/]+$ ]] ;;
    src/tree/*)
      [[ $header == node/* || $header == compmap/* || $header =~ ^tree/[^/]+$ ||
        $header == "${dir#src/}/"* ]]
      ;;
    *) return 1 ;;
  esac
}
wrong=0
files=0
while IFS= read -r file; do
  files=$((files + 1))
  dir=$(dirname "$file")
  while IFS= read -r header; do
    if ! allowed "$dir" "$header"; then
      echo "layers: $file includes $header, which its layer may not" >&2
      wrong=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | grep -v '^qortree/\|^talista/' || true)
done < <(find src -name '*.cpp' -o -name '*.h' | sort)
# The description of the kinds is read by every layer: it reads none.
if grep -q '^#include "\(tree\|node\|compmap\)/' src/tree/kinds.h; then
  echo "layers: src/tree/kinds.h includes an internal header" >&2
  wrong=1
fi
[ "$wrong" -eq 0 ]
echo "src/ folders include only their own and lower layers: $files files"

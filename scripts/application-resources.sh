#!/bin/sh
# Checks a build folder against what zyl-stream loads from its resources
# folder (<build>/application-resources.txt, one file a line):
#   application-resources.sh BUILD          every file is there
#   application-resources.sh --graph BUILD  every file is in the graph of
#                                           the zyl-stream target (ninja -t graph)
# Names each one that is not, and fails then.
set -eu
graph=false
if [ "${1:-}" = "--graph" ]; then
  graph=true
  shift
fi
build=${1:?usage: application-resources.sh [--graph] BUILD}
build=$(cd "$build" && pwd)
listing=$build/application-resources.txt
[ -s "$listing" ] || { echo "$listing is missing or empty" >&2; exit 1; }
inputs=
if $graph; then
  inputs=$(mktemp)
  trap 'rm -f "$inputs"' EXIT
  ninja -C "$build" -t graph zyl-stream | sed -n 's/.*label="\([^"]*\)".*/\1/p' > "$inputs"
fi
missing=0
while IFS= read -r file; do
  [ -n "$file" ] || continue
  if $graph; then
    relative=${file#"$build"/}
    grep -qxF -e "$file" -e "$relative" "$inputs" && continue
    echo "not built with zyl-stream: $relative" >&2
  else
    [ -s "$file" ] && continue
    echo "missing from $build: $file" >&2
  fi
  missing=$((missing + 1))
done < "$listing"
[ "$missing" -eq 0 ]

#!/usr/bin/env bash
# README.md's "## Layout" table has one row for every top-level and
# second-level folder that holds anything but Markdown, and no row for a
# folder that is gone. A component's own tests/ and impl/ are covered by its
# row; build trees, node_modules, Testing and what git ignores are not
# sources. The check runs on the real tree, then on a small tree where it
# must name a missing row and a stale one.
#
# readme_layout_test.sh            checks this repository and the small tree
# readme_layout_test.sh ROOT [README]   checks ROOT's README (or README) only
set -uo pipefail

# skipped <name> <depth>: whether a folder of this name is no source folder.
skipped() {
  case "$1" in
    .git | build* | node_modules | Testing) return 0 ;;
    tests | impl) [[ $2 -eq 2 ]] && return 0 ;;
  esac
  return 1
}

# holds_sources <folder>: whether a file other than *.md lies below it,
# outside build trees, node_modules and Testing.
holds_sources() {
  [[ -n $(find "$1" \( -type d \( -name .git -o -name 'build*' -o -name node_modules -o -name Testing \) -prune \) \
    -o -type f ! -name '*.md' -print -quit) ]]
}

# ignored <root> <folder>: whether git ignores the folder (a checkout's own
# caches); false outside a git checkout.
ignored() {
  git -C "$1" rev-parse --is-inside-work-tree > /dev/null 2>&1 && git -C "$1" check-ignore -q "$2/" 2> /dev/null
}

# source_folders <root>: "a/" and "a/b/" for every folder needing a row.
source_folders() {
  local root=$1 top sub name
  for top in "$root"/* "$root"/.[!.]*; do
    [[ -d $top && ! -L $top ]] || continue
    name=${top##*/}
    skipped "$name" 1 || ignored "$root" "$name" || ! holds_sources "$top" && continue
    echo "$name/"
    for sub in "$top"/* "$top"/.[!.]*; do
      [[ -d $sub && ! -L $sub ]] || continue
      skipped "${sub##*/}" 2 || ignored "$root" "$name/${sub##*/}" || ! holds_sources "$sub" && continue
      echo "$name/${sub##*/}/"
    done
  done
}

# layout_rows <readme>: the first cell of every row of the Layout table,
# without its backticks.
layout_rows() {
  awk '/^## / { inside = ($0 == "## Layout"); next }
       inside && /^\| `/ { cell = $0; sub(/^\| `/, "", cell); sub(/`.*/, "", cell); print cell }' "$1"
}

# check <root> <readme>: prints each fault and returns non-zero on any.
check() {
  local root=$1 readme=$2 faults=0 folder row
  local rows
  rows=$(layout_rows "$readme")
  if [[ -z $rows ]]; then
    echo "$readme has no \"## Layout\" table"
    return 1
  fi
  while IFS= read -r folder; do
    grep -qxF -- "$folder" <<< "$rows" && continue
    echo "README.md's Layout table has no row for $folder"
    faults=$((faults + 1))
  done < <(source_folders "$root")
  while IFS= read -r row; do
    if [[ $row != */ ]]; then
      echo "README.md's Layout table has a row that is not a folder: $row"
      faults=$((faults + 1))
    elif [[ ! -d $root/$row ]]; then
      echo "README.md's Layout table has a row for a folder that does not exist: $row"
      faults=$((faults + 1))
    fi
  done <<< "$rows"
  while IFS= read -r row; do
    echo "README.md's Layout table has more than one row for $row"
    faults=$((faults + 1))
  done < <(sort <<< "$rows" | uniq -d)
  [[ $faults -eq 0 ]]
}

if [[ $# -gt 0 ]]; then
  check "$1" "${2:-$1/README.md}"
  exit
fi

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

repository=$(cd "$(dirname "$0")/../.." && pwd)
check "$repository" "$repository/README.md" || fail "this repository's README.md (above)"

# A small tree: sources at both levels, a component's tests/ and impl/, a
# folder of Markdown only, a build tree, node_modules, Testing and a third
# level, which need no row.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree"/{core/wire/deep,core/tests,core/impl,tools,docs/guide,build-asan/x,node_modules/y,Testing/z,.ci}
touch "$tree"/core/CMakeLists.txt "$tree"/core/wire/deep/frame.hpp "$tree"/core/tests/t.cpp "$tree"/core/impl/i.cpp \
  "$tree"/tools/run.sh "$tree"/docs/guide/a.md "$tree"/docs/b.md "$tree"/build-asan/x/o.o "$tree"/node_modules/y/p.js \
  "$tree"/Testing/z/log "$tree"/.ci/run
rows='| `core/` | c |
| `core/wire/` | w |
| `tools/` | t |
| `.ci/` | ci |'

# case <name> <expected status> <rows> [lines the output must hold...]
case_() {
  local name=$1 expected=$2 table=$3 status=0 line
  shift 3
  printf '# Tree\n\n## Layout\n\n| folder | what it is |\n|---|---|\n%s\n\n## Next\n\n| `gone-but-elsewhere/` | x |\n' \
    "$table" > "$work/$name.md"
  check "$tree" "$work/$name.md" > "$work/$name.out" || status=$?
  if [[ $expected -eq 0 ]]; then
    [[ $status -eq 0 ]] || fail "$name: a complete table failed: $(cat "$work/$name.out")"
  else
    [[ $status -ne 0 ]] || fail "$name: the check passed"
  fi
  for line in "$@"; do
    grep -qxF -- "$line" "$work/$name.out" || fail "$name: no line \"$line\" in: $(cat "$work/$name.out")"
  done
}

case_ complete 0 "$rows"
case_ second-level-row-missing 1 "$(grep -v 'core/wire/' <<< "$rows")" \
  "README.md's Layout table has no row for core/wire/"
case_ hidden-top-level-row-missing 1 "$(grep -v '\.ci/' <<< "$rows")" \
  "README.md's Layout table has no row for .ci/"
case_ stale-row 1 "$rows"$'\n''| `core/codec/` | renamed since |' \
  "README.md's Layout table has a row for a folder that does not exist: core/codec/"
case_ file-row 1 "$rows"$'\n''| `tools/run.sh` | a file |' \
  "README.md's Layout table has a row that is not a folder: tools/run.sh"
case_ duplicate-row 1 "$rows"$'\n''| `tools/` | again |' \
  "README.md's Layout table has more than one row for tools/"
case_ no-table 1 "" "$work/no-table.md has no \"## Layout\" table"

[[ $failures -eq 0 ]] || exit 1
echo "README.md's Layout table has a row for every source folder, and the check names missing and stale rows"

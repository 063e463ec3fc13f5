#!/usr/bin/env bash
# Checks the house style over every C++ file the repository tracks:
#   format  - clang-format finds nothing to change (.clang-format)
#   naming  - clang-tidy's identifier naming (.clang-tidy) over every source
#             file of the build's compile database (BUILD_DIR, default build/)
# Usage: check-style.sh format|naming
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

case "${1:-}" in
format)
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
  echo "format: clean"
  ;;
naming)
  build=${BUILD_DIR:-$root/build}
  [ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json" >&2; exit 2; }
  # Only the tree's own sources; generated Qt files live in the build folder.
  files=$(git ls-files '*.cpp' | sed "s#^#$root/#")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # clang does not know GCC's -fno-gnu-unique (the test plug-ins use it), and
  # GCC's warnings (-Werror in CI) are not clang's to judge.
  sed 's/ -fno-gnu-unique//g; s/ -Werror//g' "$build/compile_commands.json" \
    >"$work/compile_commands.json"
  if ! printf '%s\n' $files | xargs -P "$(nproc)" -n 8 clang-tidy -p "$work" --quiet \
      >"$work/out" 2>&1; then
    sed 's/\x1b\[[0-9;]*m//g' "$work/out" | grep -E "error:" | sort -u >&2
    echo "naming: the problems above (clang-tidy --fix renames most of them)" >&2
    exit 1
  fi
  echo "naming: clean"
  ;;
*)
  echo "usage: $0 format|naming" >&2
  exit 2
  ;;
esac

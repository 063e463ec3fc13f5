#!/usr/bin/env bash
# Checks the house style over every C++ file the repository tracks:
#   format  - clang-format finds nothing to change (.clang-format)
#   naming  - clang-tidy's identifier naming (.clang-tidy) over every source
#             file of the build's compile database (BUILD_DIR, default build/);
#             naming K/N checks the K-th of N slices of the groups of files
#             that share a compile command (scripts/check-naming.py)
# Usage: check-style.sh format|naming [K/N]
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
  if [ -n "${2:-}" ]; then
    # One slice of the groups, checked one group at a time: the test run
    # starts every slice as a test of its own beside the others.
    exec "$root/scripts/check-naming.py" "$build" --shard "$2" --jobs 1
  fi
  exec "$root/scripts/check-naming.py" "$build"
  ;;
*)
  echo "usage: $0 format|naming [K/N]" >&2
  exit 2
  ;;
esac

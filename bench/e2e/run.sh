#!/usr/bin/env bash
# Times the update of a project as a whole (copy, open, convert, close) beside
# a plain recursive copy of the same folder, with the peak memory of each, and
# beside a fairer floor measured in the same run: copy the old project to a
# temporary folder, read all of it, and write a new folder of the converted
# project's size, synced once. The peak memory is also set against the largest
# model's data (the biggest ELEMENTS.BTB of the converted project).
#   bench/e2e/run.sh [tiny|small|large] [ITEMS]     (default: large)
# ITEMS sets the items of a large project's big model (100000 by default):
# runs at 25000 ... 200000 show whether the cost per item stays flat.
# The project is made once per size under $ZT_BENCH_DIR (default: a folder in
# $TMPDIR) and reused by later runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
size=${1:-large}
items=${2:-}
if [ -n "$items" ] && { [ "$size" != large ] || ! [[ "$items" =~ ^[1-9][0-9]{0,6}$ ]]; }; then
    echo "ITEMS is a positive count, for a large project only" >&2
    exit 2
fi
build=${ZT_BUILD_DIR:-$root/build}
work=${ZT_BENCH_DIR:-${TMPDIR:-/tmp}/zt-bench-e2e}

cmake --build "$build" --target zt_make_project bench_e2e_convert bench_e2e_measure >/dev/null
bin=$build/bench
# Timed in the environment the program's launcher gives it.
. "$root/scripts/program-env.sh"
export ZT_CONFIG_DIR=$work/config
mkdir -p "$work/config"

project=$work/Project-$size${items:+-$items}
if [ ! -f "$project/.complete" ] || [ ! -f "$project.items" ]; then
    rm -rf "$project"
    echo "making the $size project in $project ..."
    "$build/tools/zt_make_project" "$project" "$size${items:+:$items}" |
        sed -n 's/.*, \([0-9]*\) items$/\1/p' >"$project.items"
    touch "$project/.complete"
fi
item_count=$(cat "$project.items")
echo "project: $(du -sh "$project" | cut -f1), $(find "$project" -type f | wc -l) files"

rm -rf "$work/copy" "$work/floor" "$work/Converted"
copy=$("$bin/bench_e2e_measure" cp -r "$project" "$work/copy" | tail -1)
rm -rf "$work/copy"
set +e
convert=$("$bin/bench_e2e_measure" "$bin/bench_e2e_convert" "$project" "$work/Converted" | tail -1)
result=$?
set -e
if [ "$result" -eq 0 ]; then
    model_bytes=$(find "$work/Converted" -name ELEMENTS.BTB -printf '%s\n' | sort -n | tail -1)
    floor=$("$bin/bench_e2e_measure" bash -c '
        set -e
        mkdir -p "$3"
        cp -r "$1" "$3/old"
        find "$3/old" -type f -exec cat {} + >/dev/null
        cp -r "$2" "$3/new"
        find "$3/new" -type f -exec sync {} +' _ "$project" "$work/Converted" "$work/floor" | tail -1)
fi
rm -rf "$work/floor" "$work/Converted"
# The system calls of one more conversion, where strace is at hand.
calls=
if [ "$result" -eq 0 ] && command -v strace >/dev/null; then
    strace -f -c -o "$work/calls" "$bin/bench_e2e_convert" "$project" "$work/Converted" >/dev/null
    calls=$(awk '$NF == "total" { total = $4 }
        $NF ~ /^(newfstatat|readlink|openat)$/ { part = part sprintf(", %s %d (%d failing)", $NF, $4, (NF == 6 ? $5 : 0)) }
        END { print total part }' "$work/calls")
    rm -rf "$work/Converted" "$work/calls"
fi

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
copy_s=$(field seconds "$copy"); copy_kb=$(field peak_kb "$copy")
conv_s=$(field seconds "$convert"); conv_kb=$(field peak_kb "$convert")
echo "copy:       ${copy_s} s, peak ${copy_kb} KB"
echo "conversion: ${conv_s} s, peak ${conv_kb} KB"
awk -v c="$conv_s" -v n="$item_count" 'BEGIN {
    printf "per item:   %.1f us (%d items)\n", (n > 0 ? c * 1e6 / n : 0), n }'
awk -v c="$conv_s" -v f="$copy_s" 'BEGIN { printf "ratio:      %.1f x the copy\n", (f > 0 ? c / f : 0) }'
if [ "$result" -ne 0 ]; then
    echo "the conversion failed (exit $result)" >&2
    exit "$result"
fi
floor_s=$(field seconds "$floor")
echo "floor:      ${floor_s} s (copy, read, write the converted size, sync)"
awk -v c="$conv_s" -v f="$floor_s" 'BEGIN { printf "ratio:      %.1f x the floor\n", (f > 0 ? c / f : 0) }'
awk -v k="$conv_kb" -v b="$model_bytes" 'BEGIN {
    printf "memory:     %.1f x the largest model'"'"'s data (%.1f MiB)\n", (b > 0 ? k * 1024 / b : 0), b / 1048576 }'
[ -z "$calls" ] || echo "calls:      $calls"

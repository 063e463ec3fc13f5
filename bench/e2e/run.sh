#!/usr/bin/env bash
# Times the update of a project as a whole (copy, open, convert, close) beside
# a plain recursive copy of the same folder, with the peak memory of each.
#   bench/e2e/run.sh [tiny|small|large]     (default: large)
# The project is made once per size under $ZT_BENCH_DIR (default: a folder in
# $TMPDIR) and reused by later runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
size=${1:-large}
build=${ZT_BUILD_DIR:-$root/build}
work=${ZT_BENCH_DIR:-${TMPDIR:-/tmp}/zt-bench-e2e}

cmake --build "$build" --target zt_make_project bench_e2e_convert bench_e2e_measure >/dev/null
bin=$build/bench
export ZT_CONFIG_DIR=$work/config
mkdir -p "$work/config"

project=$work/Project-$size
if [ ! -f "$project/.complete" ]; then
    rm -rf "$project"
    echo "making the $size project in $project ..."
    "$build/tools/zt_make_project" "$project" "$size"
    touch "$project/.complete"
fi
echo "project: $(du -sh "$project" | cut -f1), $(find "$project" -type f | wc -l) files"

rm -rf "$work/copy" "$work/Converted"
copy=$("$bin/bench_e2e_measure" cp -r "$project" "$work/copy" | tail -1)
set +e
convert=$("$bin/bench_e2e_measure" "$bin/bench_e2e_convert" "$project" "$work/Converted" | tail -1)
result=$?
set -e
rm -rf "$work/copy" "$work/Converted"

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
copy_s=$(field seconds "$copy"); copy_kb=$(field peak_kb "$copy")
conv_s=$(field seconds "$convert"); conv_kb=$(field peak_kb "$convert")
echo "copy:       ${copy_s} s, peak ${copy_kb} KB"
echo "conversion: ${conv_s} s, peak ${conv_kb} KB"
awk -v c="$conv_s" -v f="$copy_s" 'BEGIN { printf "ratio:      %.1f x the copy\n", (f > 0 ? c / f : 0) }'
if [ "$result" -ne 0 ]; then
    echo "the conversion failed (exit $result)" >&2
    exit "$result"
fi

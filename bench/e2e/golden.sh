#!/usr/bin/env bash
# Converts the builder's projects with this build and with a reference build
# (another checkout's build folder) and compares the converted folders byte for
# byte: a change that should not alter the output shows here that it does not.
# Both runs see the same fixed clock (this build's FixedClock.so) and write to
# the same path. The reference build needs bench_e2e_convert built.
#   bench/e2e/golden.sh THIS_BUILD REFERENCE_BUILD [SIZE...]   (default: tiny small large)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
reference=$(cd "$2" && pwd)
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(tiny small large)
work=${ZT_GOLDEN_DIR:-${TMPDIR:-/tmp}/zt-golden}

. "$root/scripts/program-env.sh"
export ZT_CONFIG_DIR=$work/config
mkdir -p "$work/config"

convert() { # BUILD PROJECT RESULT
    rm -rf "$work/Converted"
    LD_PRELOAD=$build/bench/FixedClock.so "$1/bench/bench_e2e_convert" "$2" "$work/Converted" >/dev/null
    rm -rf "$3"
    mv "$work/Converted" "$3"
}

status=0
for size in "${sizes[@]}"; do
    project=$work/Project-$size
    if [ ! -f "$project/.complete" ]; then
        rm -rf "$project"
        "$build/tools/zt_make_project" "$project" "$size" >/dev/null
        touch "$project/.complete"
    fi
    convert "$reference" "$project" "$work/reference-$size"
    convert "$build" "$project" "$work/this-$size"
    if diff -r "$work/reference-$size" "$work/this-$size"; then
        echo "$size: the same bytes ($(find "$work/this-$size" -type f | wc -l) files)"
        rm -rf "$work/reference-$size" "$work/this-$size"
    else
        echo "$size: the converted project differs from the reference build's" >&2
        status=1
    fi
done
exit $status

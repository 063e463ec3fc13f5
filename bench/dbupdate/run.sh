#!/usr/bin/env bash
# Times the version update of a large project made at data version 1011 step
# by step, then the conversion of the updated project as the program runs it,
# beside a plain copy of that folder, with the peak memory of each; last the
# whole update of the 1011 project as the program runs it (the version update
# of its temporary copy included).
#   bench/dbupdate/run.sh [MODELS] [ELEMENTS] [sync]    (default: 20 100000)
# "sync" keeps the syncs on flush that the program defers in its working copy.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZT_BUILD_DIR:-$root/build}
work=${ZT_BENCH_DIR:-${TMPDIR:-/tmp}/zt-bench-dbup}

cmake --build "$build" --target bench_dbup_steps bench_e2e_convert bench_e2e_measure >/dev/null
bin=$build/bench
# Timed in the environment the program's launcher gives it.
. "$root/scripts/program-env.sh"
export ZT_CONFIG_DIR=$work/config
mkdir -p "$work/config"

"$bin/bench_dbup_steps" "$work" "${1:-20}" "${2:-100000}" ${3:+"$3"}
rm -rf "$work/copy" "$work/Converted"
echo "copy of the updated project: $("$bin/bench_e2e_measure" cp -r "$work/Updated" "$work/copy" | tail -1)"
echo "conversion of the updated project: $("$bin/bench_e2e_measure" "$bin/bench_e2e_convert" "$work/Updated" "$work/Converted" | tail -1)"
rm -rf "$work/copy" "$work/Converted"
echo "update of the 1011 project: $("$bin/bench_e2e_measure" "$bin/bench_e2e_convert" "$work/Old" "$work/Converted" | tail -1)"
rm -rf "$work/Converted"

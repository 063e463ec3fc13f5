#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang and the sanitizers in a build
# folder of their own and runs each of them on a copy of its seed corpus.
# Usage: fuzz.sh [--ci] [--time SECONDS] [--jobs N] [--build-only|--no-build] [TARGET...]
#   --ci          replay the seeds, then fuzz each target briefly (CI)
#   --time S      seconds of fuzzing per target (default 300; 15 with --ci)
#   --jobs N      targets run at once (default 2)
#   --build-only  build the targets and stop
#   --no-build    run the targets as they were last built
# A finding leaves its crash file in the run folder and fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=300
jobs=2
# CI fuzzes from a fixed seed, so that a run is repeatable.
seed=()
targets=()
build_step=yes
run_step=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) seconds=15; seed=(-seed=1) ;;
    --time) seconds=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --build-only) run_step=no ;;
    --no-build) build_step=no ;;
    *) targets+=("$1") ;;
  esac
  shift
done

if [ $build_step = yes ]; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON -DZT_BUILD_TESTS=OFF -DZT_BUILD_FUZZ=ON
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$build" "${args[@]}" >/dev/null
  cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}" --target zt_fuzz_all
fi
[ $run_step = yes ] || exit 0

if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$root"/fuzz/seeds/*/; do targets+=("$(basename "$seeds")"); done
fi

runs=$build/fuzz-runs
mkdir -p "$runs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The entropic schedule counts a feature as rare until it has been met 255
# times and looks each feature of every input up in the list of rare ones:
# for a target whose inputs each cost milliseconds and meet thousands of
# features, that look-up took a third of the time. Met 16 times, a feature
# is common. Nothing else writes a run's corpus, so it is never read again.
tuning=(-entropic_feature_frequency_threshold=16 -reload=0)

# Replays the seeds, then fuzzes on a copy of them; the summary line says how
# many inputs ran and how many a second, the measure of whether a target's
# time is spent on inputs at all.
run_target() {
  local name=$1 exe=$build/fuzz/fuzz_$1 work=$runs/$1
  rm -rf "$work" && mkdir -p "$work/corpus"
  cp "$root/fuzz/seeds/$name"/* "$work/corpus/"
  if ! "$exe" -runs=0 "$root/fuzz/seeds/$name" >"$work/replay.log" 2>&1; then
    echo "$name: a seed fails (see $work/replay.log)"; return 1
  fi
  if ! (cd "$work" && "$exe" "${seed[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
          "${tuning[@]}" -print_final_stats=1 corpus >"$work/fuzz.log" 2>&1); then
    echo "$name: finding (see $work/fuzz.log and $work/crash-*)"; return 1
  fi
  local executions persecond
  executions=$(grep -m1 'stat::number_of_executed_units' "$work/fuzz.log" | awk '{print $2}')
  persecond=$(grep -m1 'stat::average_exec_per_sec' "$work/fuzz.log" | awk '{print $2}')
  echo "$name: $executions executions, $persecond a second"
}

failed=0
pids=()
for name in "${targets[@]}"; do
  run_target "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed

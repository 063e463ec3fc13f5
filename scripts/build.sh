#!/usr/bin/env bash
# Configures and builds the project into build/ (programs and libraries in build/bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

# Release: optimised as the program ships, without debug information, which
# would make the build half as slow again and which neither the program nor
# the tests use. BUILD_TYPE=RelWithDebInfo builds one to debug.
args=(-G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} -DCMAKE_UNITY_BUILD=ON)
# Paths inside the tree are hashed relative to it, so a fresh clone elsewhere
# still finds its objects in the compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
[ "${CI:-}" = true ] && args+=(-DZT_WERROR=ON)
# The layer test reads the build's targets from CMake's file API, which
# answers the queries it finds as it starts.
mkdir -p "$build/.cmake/api/v1/query"
touch "$build/.cmake/api/v1/query/codemodel-v2"
cmake -S "$root" -B "$build" "${args[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

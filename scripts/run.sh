#!/usr/bin/env bash
# Installs what is missing, builds, and starts Morvane.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-deps.sh" run
"$root/scripts/build.sh" -DZT_BUILD_TESTS=OFF
. "$root/scripts/program-env.sh"
exec "$root/build/bin/Morvane" "$@"

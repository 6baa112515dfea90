#!/usr/bin/env bash
# Sets up, builds and starts the kit's main program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" -DKIT_BUILD_TESTS=OFF -DKIT_BUILD_BENCHMARKS=OFF
build=${BUILD_DIR:-$root/build}
exec "$build/orvandel/orvandel" "$@"

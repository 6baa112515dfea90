#!/usr/bin/env bash
# Sets up, builds and runs every test of the kit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" "$@"
build=${BUILD_DIR:-$root/build}
ctest --test-dir "$build" --output-on-failure --parallel "${KIT_JOBS:-$(nproc)}" --timeout 300

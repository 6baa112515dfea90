#!/usr/bin/env bash
# Sets up, builds and starts the demonstration unlocker. It runs from a folder of its own
# (build/demo-unlocker/), since installing puts the product into the unlocker's folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" -DKIT_BUILD_TESTS=OFF -DKIT_BUILD_BENCHMARKS=OFF
build=${BUILD_DIR:-$root/build}
run="$build/demo-unlocker"
mkdir -p "$run"
cp -f "$build/unlocker/unlocker" "$run/unlocker"
cd "$run"
exec ./unlocker "$@"

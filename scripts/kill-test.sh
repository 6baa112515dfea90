#!/usr/bin/env bash
# The kill test: kills the desk's decode and reply jobs, catalogue changes, settings saves
# and the unlocker's installation with SIGKILL at random moments, N times each (default
# 2000), and checks every file they leave. Not part of ./scripts/test.sh. Usage:
# scripts/kill-test.sh [N] [KIND...] (kinds: decode reply catalogue settings install); extra options go to tests/tools/kill_test.py
# (--seed S to repeat a run, --dir DIR to keep the work folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} >/dev/null
fi
cmake --build "$build" --target kill_driver --parallel "${KIT_JOBS:-$(nproc)}" >/dev/null
exec python3 "$root/tests/tools/kill_test.py" --driver "$build/tests/tools/kill_driver" "$@"

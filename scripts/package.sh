#!/usr/bin/env bash
# Builds the kit's Debian package in BUILD_DIR (default: build-package), a Release build
# without tests, and shows its control data and what lintian says of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
"$root/scripts/setup-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKIT_BUILD_TESTS=OFF -DKIT_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "${KIT_JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/*.deb | head -n1)
dpkg-deb -I "$deb"
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" || true
fi
echo "$deb"

#!/usr/bin/env bash
# Checks the Debian package as a distribution would (run by CI, not by ctest: it builds the
# kit twice): two builds in different folders give the same .deb byte for byte, and
# lintian --pedantic finds no error and no warning in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

first=$(BUILD_DIR=$root/build-package "$root/scripts/package.sh" | tail -n1)
cp "$first" "$work/first.deb"
second=$(BUILD_DIR=$root/build-package-again "$root/scripts/package.sh" | tail -n1)
if cmp -s "$work/first.deb" "$second"; then
  echo "reproducible: two builds give the same $(basename "$second")"
else
  echo "FAIL: the two builds differ:"
  n=0
  for d in "$work/first.deb" "$second"; do
    n=$((n + 1))
    mkdir -p "$work/x$n" && dpkg-deb -R "$d" "$work/x$n"
    dpkg-deb -c "$d" >"$work/list$n"
    ar tv "$d" >>"$work/list$n"
  done
  diff "$work/list1" "$work/list2" | head -n 20 || true
  diff -r "$work/x1" "$work/x2" | head -n 20 || true
  exit 1
fi

lintian --pedantic --display-info --tag-display-limit 0 "$second" | tee "$work/lintian.txt" || true
if grep -qE '^[EW]: ' "$work/lintian.txt"; then
  echo "FAIL: lintian reports errors or warnings"
  exit 1
fi
echo "lintian: no error, no warning"

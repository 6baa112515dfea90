#!/usr/bin/env bash
# A program answers --help and --version with no display at all: exit status 0, the text on
# standard output, nothing on standard error.
# Usage: answers_without_display.sh PROGRAM NAME VERSION
set -u
program=$1 name=$2 version=$3
unset DISPLAY WAYLAND_DISPLAY
# A window would need this platform, which has no display now: any window attempt aborts.
export QT_QPA_PLATFORM=xcb
failed=0
check() {
  local what=$1 expected=$2; shift 2
  local out err rc
  out=$("$program" "$@" 2>"$tmp") ; rc=$?
  err=$(cat "$tmp")
  if [ $rc -ne 0 ] || [ -n "$err" ] || ! grep -qE -e "$expected" <<<"$out"; then
    echo "FAIL: $name $what: exit $rc, standard error: ${err:-(none)}"
    echo "      standard output: ${out:-(none)}"
    failed=1
  else
    echo "ok: $name $what"
  fi
}
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
check --version "^$name $version\$" --version
check --help "^Usage: .*$name" --help
check -h "--version" -h
# Qt's single-dash options are no bundles of letters: "-reverse" holds a "v" but asks for
# no version (without a display the program then fails to start, as any window program).
out=$("$program" -reverse 2>/dev/null) && rc=0 || rc=$?
if [ $rc -eq 0 ] || [ -n "$out" ]; then
  echo "FAIL: $name -reverse was answered: exit $rc, standard output: ${out:-(none)}"
  failed=1
else
  echo "ok: $name -reverse is no option of its own"
fi
exit $failed

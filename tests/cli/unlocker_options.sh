#!/usr/bin/env bash
# The unlocker's options for terminals and scripts, with no display at all: each option's
# output and exit status.
# Usage: unlocker_options.sh PACKED_UNLOCKER BLANK_UNLOCKER UNLOCKER_PACK DEMO_PAYLOAD_FOLDER
set -u
packed=$1 blank=$2 pack=$3 demo=$4
unset DISPLAY WAYLAND_DISPLAY
# A window would need this platform, which has no display now: any window attempt aborts.
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
cp "$packed" "$work/unlocker"
u=$work/unlocker
failed=0

# run WHAT RC OUT_PATTERN ERR_PATTERN ARGS...: the exit status must be RC, standard output
# match OUT_PATTERN and standard error ERR_PATTERN ("" for empty).
run() {
  local what=$1 want=$2 outp=$3 errp=$4; shift 4
  local out err rc
  out=$("$@" 2>"$work/err") ; rc=$?
  err=$(cat "$work/err")
  local ok=1
  [ "$rc" -eq "$want" ] || ok=0
  if [ -z "$outp" ]; then [ -z "$out" ] || ok=0; else grep -qE -e "$outp" <<<"$out" || ok=0; fi
  if [ -z "$errp" ]; then [ -z "$err" ] || ok=0; else grep -qE -e "$errp" <<<"$err" || ok=0; fi
  if [ $ok -eq 1 ]; then
    echo "ok: $what"
  else
    echo "FAIL: $what: exit $rc (want $want)"
    echo "      standard output: ${out:-(none)}"
    echo "      standard error: ${err:-(none)}"
    failed=1
  fi
}
expect() {  # expect WHAT CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=1; fi
}

run "--list prints the fields" 0 "^product_name: Tide Table$" "" "$u" --list
run "--list prints the items" 0 "^  file +[0-9]+  [-0-9: ]+  charts/harbour.txt$" "" "$u" --list
run "--check of a whole unlocker" 0 "^$u: whole, 6 items, checksum verified$" "" "$u" --check
head -c -1000 "$u" >"$work/cut"; chmod +x "$work/cut"
run "--check of a download cut short" 1 "" "Please download it again\.$" "$work/cut" --check
run "--list of a download cut short" 1 "" "Please download it again\.$" "$work/cut" --list
run "--check of a blank" 1 "" "carries no product" "$blank" --check

mkdir "$work/apps"
run "--quiet installs and prints one line" 0 "^Tide Table was successfully unlocked! It can be found in $work/apps/tides$" "" \
  "$u" --quiet --target "$work/apps"
expect "the product stands in --target" test -x "$work/apps/tides" -a -f "$work/apps/charts/harbour.txt"
expect "nothing went beside the unlocker" test ! -e "$work/tides"
lines=$("$u" --quiet --target "$work/apps" 2>/dev/null | wc -l)
expect "a second --quiet prints one line" test "$lines" -eq 1
run "a second --quiet says it is installed" 3 "^Tide Table has already been unlocked! It can be found in $work/apps/tides$" "" \
  "$u" --quiet --target "$work/apps"
echo "my notes" >>"$work/apps/docs/readme.txt"
run "--uninstall removes and names what it keeps" 0 "^Tide Table was removed from $work/apps$" \
  "kept \(changed or not empty\): $work/apps/docs/readme.txt" "$u" --uninstall --target "$work/apps"
expect "--uninstall kept the changed file and its folder alone" \
  test "$(cd "$work/apps" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./docs ./docs/readme.txt "
run "--uninstall with nothing installed" 1 "" "Tide Table is not installed in $work/apps$" \
  "$u" --uninstall --target "$work/apps"

# Beside the unlocker when no --target is given, wherever it is started from.
mkdir "$work/elsewhere"
run "--quiet without --target" 0 "It can be found in $work/tides$" "" \
  bash -c "cd '$work/elsewhere' && '$u' --quiet"
expect "started elsewhere, installed beside the unlocker" test -x "$work/tides" -a -z "$(ls -A "$work/elsewhere")"

# A file of the customer's at one of the product's names: kept unless --replace.
cp -r "$demo" "$work/product"
echo "The product's notes." >"$work/product/files/notes.txt"
"$pack" pack -q "$blank" "$work/product/product.ini" "$work/notes/unlocker" >/dev/null 2>&1
mkdir -p "$work/notes"
echo "my notes" >"$work/notes/notes.txt"
run "--quiet keeps a file of the customer's" 1 "" "would be replaced: notes.txt Replace them\? No" \
  "$work/notes/unlocker" --quiet
expect "nothing was installed" test "$(ls -A "$work/notes" | sort | tr '\n' ' ')" = "notes.txt unlocker "
expect "the customer's file as it was" test "$(cat "$work/notes/notes.txt")" = "my notes"
run "--quiet --replace replaces it" 0 "It can be found in $work/notes/tides$" "" "$work/notes/unlocker" --quiet --replace
expect "the product's file in its place" test "$(cat "$work/notes/notes.txt")" = "The product's notes."

run "--replace without --quiet" 2 "" "^unlocker: --replace goes with --quiet$" "$u" --replace
run "--target without its folder" 2 "" "Missing value" "$u" --quiet --target
run "--target that is no folder" 2 "" "no such folder$" "$u" --quiet --target "$work/none"
run "an unknown option without windows" 2 "" "unknown option: bogus$" "$u" --quiet --bogus
exit $failed

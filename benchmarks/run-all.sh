#!/usr/bin/env bash
# Runs every benchmark row, each program beside its reference in the same run, and prints
# one table. Build first (./scripts/build.sh). Options:
#   --pairs N    pairs a row (default 11)
#   --no-large   leave out the 1 GB install rows and the 1,000,000-product catalogue
#   --dir DIR    where the fixtures are made (default: the temp folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/benchmarks
pairs=() large=(--large) dir=()
while (($#)); do
  case $1 in
    --pairs) pairs=(--pairs "$2"); shift ;;
    --no-large) large=() ;;
    --dir) dir=(--dir "$2"); shift ;;
    *) echo "run-all.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  echo "=== $1" >&2
  "$bin/$1" "${pairs[@]}" "${dir[@]}" "${@:2}" | tee -a "$log" | grep -v '^ROW' >&2
}
run install_bench "${large[@]}"
run desk_start_bench
run catalogue_open_bench "${large[@]}"
run email_decode_bench
run prod_file_bench
run sales_log_bench
run pack_bench
run portable_start_bench

echo
echo "| Work | Now | Reference | Ratio (median, min-max) | Goal | met |"
echo "|---|---|---|---|---|---|"
grep '^ROW' "$log" | while IFS=$'\t' read -r _ work now ref ratio goal met; do
  echo "| $work | $now | $ref | $ratio | $goal | $met |"
done
echo
echo "machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); $(uname -r)"

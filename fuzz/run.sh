#!/usr/bin/env bash
# Runs the libFuzzer targets of a KIT_FUZZ build, each on one core for SECONDS, from its
# seeds into a corpus folder of its own under CORPUS_DIR (default: a fresh temporary
# folder), KIT_JOBS of them at a time. Fails when any target finds a fault; its input is
# left in the corpus folder as crash-*, oom-*, leak-* or timeout-*.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
build=$(cd "$build" && pwd)
corpus=${CORPUS_DIR:-$(mktemp -d)}

# target, seed folder, options of its own
targets=(
  "email_order_fuzz email -dict=$root/fuzz/email_order.dict"
  "mail_import_fuzz mail"
  "unlocker_payload_fuzz unlocker"
  "payload_fields_fuzz payload_fields -malloc_limit_mb=64 -rss_limit_mb=512"
  "install_walk_fuzz install_walk"
  "logo_fuzz logo"
  "catalogue_file_fuzz catalogue_file"
  "settings_fuzz settings"
  "product_ini_fuzz product_ini"
  "sales_log_fuzz sales_log"
  "utf8_fuzz utf8"
)

run_one() {
  local name=$1 seeds=$2
  shift 2
  local dir=$corpus/$name
  mkdir -p "$dir"
  # The order text limit is 8192 bytes; the memory caps catch inputs that ask for gigabytes.
  if "$build/fuzz/$name" -max_len=8192 -max_total_time="$seconds" -timeout=60 \
      -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/" "$@" "$dir" "$root/fuzz/seeds/$seeds" \
      >"$dir.log" 2>&1; then
    echo "$name: $(grep -E '^#[0-9]+' "$dir.log" | tail -1)"
  else
    echo "$name: FAILED, see $dir.log"
    tail -40 "$dir.log"
    return 1
  fi
}
export -f run_one
export build seconds corpus root

selected=()
for t in "${targets[@]}"; do
  name=${t%% *}
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$name"; then selected+=("$t"); fi
done
printf '%s\n' "${selected[@]}" |
  xargs -P "${KIT_JOBS:-$(nproc)}" -I{} bash -c 'run_one {}'

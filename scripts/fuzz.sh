#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz") and runs each one, all at once, for the given time
# on a fresh copy of its checked-in corpus plus the inputs that once crashed it. Fails when any
# target finds a crash, a leak, a hang (an input running longer than 10 s) or a broken check.
#   scripts/fuzz.sh [seconds-per-target]     default 60
# Logs, corpora and crash inputs land in build/fuzz/runs/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: seconds must be a whole number, not '$seconds'" >&2; exit 2;; esac
scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

root="$PWD"
runs="$root/build/fuzz/runs"
names=()
for bin in build/fuzz/bin/fuzz_*; do
  names+=("$(basename "$bin" | sed 's/^fuzz_//')")
done
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz target was built" >&2
  exit 1
fi

pids=()
for name in "${names[@]}"; do
  dir="$runs/$name"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  cp fuzz/"$name"/corpus/* "$dir/corpus/"
  # Absolute paths: a harness may change its working directory.
  extra=()
  [ -d fuzz/"$name"/regressions ] && extra+=("$root/fuzz/$name/regressions")
  dict=()
  [ -f fuzz/"$name"/options.dict ] && dict+=(-dict="$root/fuzz/$name/options.dict")
  # stdout and stderr of the code under test are closed (libFuzzer keeps its own reports); the
  # outer timeout only guards against the fuzzer itself not stopping.
  timeout --kill-after=10 $((seconds + 120)) "$root/build/fuzz/bin/fuzz_$name" \
    -max_total_time="$seconds" -timeout=10 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$dir/" "${dict[@]}" "$dir/corpus" "${extra[@]}" >"$dir/log" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-20s %7s %8s %11s %8s %6s %8s %7s\n' target result seconds executions exec/s cov features corpus
for i in "${!names[@]}"; do
  name="${names[$i]}"
  dir="$runs/$name"
  status=0
  wait "${pids[$i]}" || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")
  result=ok
  if [ "$status" -ne 0 ] || ls "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* >/dev/null 2>&1; then
    result=FAILED
    failed=1
  fi
  printf '%-20s %7s %8s %11s %8s %6s %8s %7s\n' "$name" "$result" "$seconds" "${execs:-?}" \
    "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
done

if [ "$failed" -ne 0 ]; then
  for name in "${names[@]}"; do
    dir="$runs/$name"
    for artifact in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-*; do
      [ -e "$artifact" ] || continue
      echo "=== $name: $artifact (replayed with its output):"
      timeout 60 "$root/build/fuzz/bin/fuzz_$name" "$artifact" 2>&1 | tail -40 || true
      echo "Add it to fuzz/$name/regressions/ once fixed."
    done
  done
  echo "fuzz.sh: a target failed; see $runs/<target>/log" >&2
  exit 1
fi
echo "fuzz.sh: ${#names[@]} targets ran ${seconds} s each without a failure"

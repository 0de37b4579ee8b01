#!/usr/bin/env bash
# qsim's Slurm job array on a private single-node Slurm cluster of the test's own: the parts of a
# sweep run as array tasks and the merge job puts them together into the same counts as the sweep
# in one process; a task killed mid-run leaves no part, the merge names it, and running only that
# part again completes the sweep. The cluster's daemons are stopped and its folders removed at the
# end, pass or fail.
#   slurm_sweep_test.sh QSIM SOURCE_DIR
set -euo pipefail
qsim=$1
src=$2
cluster_script="$src/tests/slurm/private_cluster.sh"

# Skipped (77) where the machine cannot run it; with CI set that is a failure instead.
skip() {
  if [ -n "${CI:-}" ]; then echo "FAIL: $* (CI is set: this test must run)"; exit 1; fi
  echo "SKIP: $*"; exit 77
}
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "needs root: it starts munged and Slurm's daemons"
for p in munged slurmctld slurmd sbatch squeue scancel python3; do
  command -v "$p" >/dev/null || skip "$p not installed (scripts/install-deps.sh installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qsim-slurm-XXXXXX")
chmod 0755 "$work"  # the munge user reaches its socket below it
cleanup() {
  "$cluster_script" stop "$work/cluster" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
eval "$("$cluster_script" start "$work/cluster")"

# Waits (at most $2 seconds) until Slurm has no job $1 left that is pending or running.
wait_gone() {
  local end=$((SECONDS + $2))
  while [ -n "$(squeue -h -j "$1" 2>/dev/null)" ]; do
    [ $SECONDS -lt $end ] || fail "job $1 still queued or running after $2 s: $(squeue -j "$1")"
    sleep 0.2
  done
}
job_state() { scontrol -o show job "$1" | grep -o 'JobState=[A-Z_]*' | head -n 1; }
submit() {  # prints "ARRAY MERGE"
  local out
  out=$("$src/scripts/slurm/sweep.sh" --tasks 4 --qsim "$qsim" "$@")
  echo "$out" >&2
  sed -n 's/.*array job \([0-9]*\) (4 tasks), merge job \([0-9]*\);.*/\1 \2/p' <<<"$out"
}
count() {  # the target's counts in a summary, as one line
  python3 -c 'import json,sys; t=json.load(open(sys.argv[1]))["target"]; print(t["inputs"], t["counts"])' "$1"
}

echo "== a 2^22-input range as 4 array tasks, merged by the merge job"
read -r array merge < <(submit --results "$work/r1" -- --target host --range 0:0x3fffff --threads 2)
[ -n "${merge:-}" ] || fail "sweep.sh printed no job ids"
wait_gone "$merge" 120
[ "$(job_state "$merge")" = "JobState=COMPLETED" ] || fail "merge job: $(job_state "$merge"); $(cat "$work/r1/logs/merge.log")"
"$qsim" sweep --target host --range 0:0x3fffff --threads 2 --json "$work/single.json" -q >/dev/null
merged=$(count "$work/r1/merged/summary.json")
single=$(count "$work/single.json")
[ "$merged" = "$single" ] || fail "merged counts '$merged' differ from one process's '$single'"
grep -q "verdict: bit-identical" "$work/r1/logs/merge.log" || fail "no verdict in the merge's log"
[ -f "$work/r1/merged/junit.xml" ] && [ -f "$work/r1/merged/report/report.html" ] \
  || fail "the merge wrote no JUnit or report"
echo "merged: $merged"

echo "== one task killed mid-run, named by the merge, run again alone"
# A range whose parts take a few seconds each on this build (a sanitized one is much slower), so
# that the task is caught while it runs: measured on 2^26 inputs first.
start=$(date +%s%N)
"$qsim" sweep --target host --range 0:0x3ffffff --threads 1 -q >/dev/null
took=$(( ($(date +%s%N) - start) / 1000000 ))
last=$(python3 -c 'import sys; ms=max(int(sys.argv[1]),1); n=min(2**32, max(2**24, 4*(2**26)*3000//ms)); print(hex((n//65536)*65536-1))' "$took")
echo "2^26 inputs took $took ms: sweeping 0:$last"
read -r array merge < <(submit --results "$work/r2" -- --target host --range "0:$last" --threads 1)
# Task 2's qsim of this cluster's array, once it runs (other clusters may run tasks 2 too).
victim=""
end=$((SECONDS + 120))
while [ -z "$victim" ]; do
  [ $SECONDS -lt $end ] || fail "task 2's qsim never started"
  for pid in $(pgrep -x qsim || true); do
    environment=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null || true)
    if grep -qx 'SLURM_ARRAY_TASK_ID=2' <<<"$environment" &&
       grep -qx "SLURM_ARRAY_JOB_ID=$array" <<<"$environment" &&
       grep -qx "SLURM_CONF=$SLURM_CONF" <<<"$environment"; then
      victim=$pid
    fi
  done
  [ -n "$victim" ] || sleep 0.1
done
# Killed as a node failure or the out-of-memory killer would: at once, mid-run.
kill -KILL "$victim"
wait_gone "$array" 300
wait_gone "$merge" 60
[ ! -e "$work/r2/parts/part-2.json" ] || fail "task 2 finished before it was killed"
set +e
"$work/r2/merge.sh" >"$work/merge2.out" 2>"$work/merge2.err"
status=$?
set -e
[ $status -eq 2 ] || fail "merge with a part missing: exit $status, not 2"
grep -q -- "--shard 2/4" "$work/merge2.err" || fail "the merge does not name part 2: $(cat "$work/merge2.err")"
rerun=$(sbatch --parsable --array=2 "$work/r2/task.sh")
wait_gone "${rerun%%;*}" 300
"$work/r2/merge.sh" >"$work/merge3.out" 2>&1 || fail "merge after the rerun: $(cat "$work/merge3.out")"
grep -q "verdict: bit-identical" "$work/merge3.out" || fail "no verdict: $(cat "$work/merge3.out")"
inputs=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["target"]["inputs"])' "$work/r2/merged/summary.json")
[ "$inputs" = $((last + 1)) ] || fail "the merged sweep compared $inputs of $((last + 1)) inputs"
echo "1 passed, 0 failed"

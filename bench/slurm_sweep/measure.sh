#!/usr/bin/env bash
# Measures a sweep split into parts against the same sweep in one process on this machine:
#   1. the exhaustive plug-in sweep (normal, modelref) as a 4-task Slurm job array (each task a
#      quarter of the threads) plus its merge job, from submission to the merged verdict, against
#      `qsim sweep --exhaustive` in one process with all the threads; rounds interleaved, each
#      run alone on the machine; the ratio of wall times.
#   2. qsim sweep-merge over 65536 parts (one block each) of the exhaustive sweep: its wall time.
# As root, on a private single-node Slurm cluster (tests/slurm/private_cluster.sh).
#   bench/slurm_sweep/measure.sh QSIM [ROUNDS] [THREADS]
set -euo pipefail
qsim=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rounds=${2:-3}
threads=${3:-12}
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qsim-slurm-bench-XXXXXX")
chmod 0755 "$work"
trap '"$src/tests/slurm/private_cluster.sh" stop "$work/cluster" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$src/tests/slurm/private_cluster.sh" start "$work/cluster")"

now() { date +%s.%N; }
wait_gone() { while [ -n "$(squeue -h -j "$1")" ]; do sleep 0.05; done; }
per_task=$((threads / 4))
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $rounds rounds"
one_total=0
array_total=0
for round in $(seq "$rounds"); do
  t0=$(now)
  "$qsim" sweep --exhaustive --threads "$threads" -q >/dev/null
  t1=$(now)
  out=$("$src/scripts/slurm/sweep.sh" --tasks 4 --results "$work/r$round" --qsim "$qsim" -- \
        --exhaustive --threads "$per_task")
  merge=$(sed -n 's/.*merge job \([0-9]*\);.*/\1/p' <<<"$out")
  wait_gone "$merge"
  t2=$(now)
  grep -q "verdict: every mode matches" "$work/r$round/logs/merge.log" || {
    echo "round $round: the merge failed"; cat "$work/r$round/logs/merge.log"; exit 1; }
  one=$(echo "$t1 - $t0" | bc -l)
  array=$(echo "$t2 - $t1" | bc -l)
  printf 'round %d: one process (%d threads) %.2f s, 4-task array (%d threads each) + merge %.2f s, ratio %.3f\n' \
    "$round" "$threads" "$one" "$per_task" "$array" "$(echo "$array / $one" | bc -l)"
  one_total=$(echo "$one_total + $one" | bc -l)
  array_total=$(echo "$array_total + $array" | bc -l)
done
printf 'all rounds: array/one-process wall time %.3f\n' "$(echo "$array_total / $one_total" | bc -l)"

# 65536 parts of the exhaustive sweep, each one block, made from one real part.
mkdir "$work/parts"
"$qsim" sweep --exhaustive --modes normal --shard 0/65536 --json "$work/parts/part-0.json" -q >/dev/null
python3 - "$work/parts" <<'PY'
import json, sys
folder = sys.argv[1]
part = json.load(open(folder + "/part-0.json"))
for k in range(1, 65536):
    part["shard"]["index"] = k
    part["slice"] = {"first_index": k * 65536, "end_index": (k + 1) * 65536, "inputs": 65536}
    with open("%s/part-%d.json" % (folder, k), "w") as f:
        json.dump(part, f)
PY
for round in $(seq "$rounds"); do
  t0=$(now)
  "$qsim" sweep-merge "$work/parts" >"$work/merge.out"
  t1=$(now)
  grep -q "verdict: every mode matches" "$work/merge.out" || { cat "$work/merge.out"; exit 1; }
  printf 'sweep-merge of 65536 parts: %.2f s\n' "$(echo "$t1 - $t0" | bc -l)"
done

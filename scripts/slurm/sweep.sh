#!/usr/bin/env bash
# Submits a qsim sweep to Slurm as a job array of parts and a merge job that waits for all of
# them, and prints the job ids.
#
#   scripts/slurm/sweep.sh [--tasks N] [--results DIR] [--targets a,b,c] [--qsim PATH]
#                          [sbatch options] -- SWEEP_OPTIONS
#
#   --tasks N        parts of each sweep, one array task each (default 4; at most 65536)
#   --results DIR    the folder on storage every node shares (default ./qsim-sweep-<UTC time>);
#                    DIR/parts/part-K.json per part, DIR/merged/ with summary.json, junit.xml and
#                    report/report.html, DIR/logs/ with each job's output
#   --targets LIST   one array and one merge per target (qsim sweep --target T), in DIR/<target>/
#   --qsim PATH      the qsim every node runs (default: build/default/bin/qsim of this checkout,
#                    else qsim on PATH); every node must see the same build at this path
#   other options before --   handed to every sbatch call (--partition, --time, --account, ...)
#
# Each task runs `qsim sweep SWEEP_OPTIONS --shard auto/N --json DIR/parts/part-K.json`. qsim
# writes a part whole or not at all, so a task that is requeued or run again overwrites only its
# own part. The merge job (`--dependency=afterok` on the array) runs `qsim sweep-merge`; it is
# cancelled when a task fails. Then run the failed part again and merge by hand, as printed.
# Example:
#   scripts/slurm/sweep.sh --tasks 64 --results /shared/sweeps/r1 --partition batch -- \
#       --exhaustive --threads 16
set -euo pipefail

die() { echo "sweep.sh: $*" >&2; exit 2; }

tasks=4
results=""
targets=""
qsim=""
sbatch_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tasks) [ $# -ge 2 ] || die "--tasks needs a number"; tasks=$2; shift 2 ;;
    --results) [ $# -ge 2 ] || die "--results needs a folder"; results=$2; shift 2 ;;
    --targets) [ $# -ge 2 ] || die "--targets needs a list"; targets=$2; shift 2 ;;
    --qsim) [ $# -ge 2 ] || die "--qsim needs a path"; qsim=$2; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) sbatch_options+=("$1"); shift ;;
  esac
done
[ $# -gt 0 ] || die "no sweep options after -- (for example: -- --exhaustive)"
sweep_options=("$@")
case "$tasks" in ''|*[!0-9]*) die "--tasks '$tasks' is not a whole number" ;; esac
[ "$tasks" -ge 1 ] && [ "$tasks" -le 65536 ] || die "--tasks $tasks: from 1 to 65536"
for o in "${sweep_options[@]}"; do
  case "$o" in
    --shard|--shard=*|--json|--json=*) die "$o: the parts' --shard and --json are set here" ;;
  esac
done
command -v sbatch >/dev/null || die "sbatch not found: run this on a Slurm submit host"

if [ -z "$qsim" ]; then
  here=$(cd "$(dirname "$0")/../.." && pwd)
  if [ -x "$here/build/default/bin/qsim" ]; then qsim="$here/build/default/bin/qsim"
  else qsim=$(command -v qsim) || die "no qsim: give --qsim PATH"; fi
fi
[ -x "$qsim" ] || die "--qsim $qsim is not an executable"
qsim=$(cd "$(dirname "$qsim")" && pwd)/$(basename "$qsim")
[ -n "$results" ] || results="qsim-sweep-$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$results"
results=$(cd "$results" && pwd)

# Words quoted so that the shell reads them back as they are.
quoted() {
  local out="" word
  for word in "$@"; do out+="${out:+ }$(printf '%q' "$word")"; done
  printf '%s' "$out"
}

# Writes the task and merge scripts of one sweep into its folder, submits them, prints the ids.
submit() {
  local dir=$1 name=$2; shift 2
  local options=("$@")
  mkdir -p "$dir/parts" "$dir/merged" "$dir/logs"
  cat >"$dir/task.sh" <<TASK
#!/usr/bin/env bash
# One part of the sweep (array task SLURM_ARRAY_TASK_ID of $tasks). Run one part again with:
#   sbatch --array=K $(quoted "${sbatch_options[@]}" "$dir/task.sh")
#SBATCH --job-name=qsim-$name
#SBATCH --output=$dir/logs/task-%a.log
part=$(quoted "$dir/parts")/part-"\$SLURM_ARRAY_TASK_ID".json
started=\$(date +%s)
$(quoted "$qsim" sweep "${options[@]}") --shard auto/$tasks --json "\$part"
status=\$?
# 1 is the verdict (outputs differ) once the part is written: the merge gives the verdict, so the
# task counts as done and the merge job runs.
if [ \$status -eq 1 ] && [ -f "\$part" ] && [ "\$(stat -c %Y "\$part")" -ge "\$started" ]; then
  exit 0
fi
exit \$status
TASK
  cat >"$dir/merge.sh" <<MERGE
#!/usr/bin/env bash
# The parts of the sweep put together; run again (sbatch $dir/merge.sh, or directly) after
# running a failed part again.
#SBATCH --job-name=qsim-$name-merge
#SBATCH --output=$dir/logs/merge.log
exec $(quoted "$qsim") sweep-merge $(quoted "$dir/parts") \\
    --json $(quoted "$dir/merged/summary.json") --junit $(quoted "$dir/merged/junit.xml") \\
    --report $(quoted "$dir/merged/report")
MERGE
  chmod +x "$dir/task.sh" "$dir/merge.sh"
  local array merge
  array=$(sbatch --parsable --array=0-$((tasks - 1)) "${sbatch_options[@]}" "$dir/task.sh")
  array=${array%%;*}
  merge=$(sbatch --parsable --dependency=afterok:"$array" --kill-on-invalid-dep=yes \
          "${sbatch_options[@]}" "$dir/merge.sh")
  merge=${merge%%;*}
  echo "$name: array job $array ($tasks tasks), merge job $merge; results in $dir/merged"
}

if [ -z "$targets" ]; then
  submit "$results" sweep "${sweep_options[@]}"
else
  IFS=, read -r -a list <<<"$targets"
  for t in "${list[@]}"; do
    [ -n "$t" ] || continue
    case "$t" in *[!A-Za-z0-9_-]*) die "--targets: '$t' is not a target name" ;; esac
    submit "$results/$t" "$t" "${sweep_options[@]}" --target "$t"
  done
fi

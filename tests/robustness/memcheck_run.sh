#!/usr/bin/env bash
# Runs one command under valgrind memcheck, following child processes (the XIL application a
# SIL run starts), and passes only when the command succeeded and every traced process had no
# memory error and no definite leak.
#   memcheck_run.sh LOG_DIR MIN_PROCESSES [--suppressions=FILE] -- COMMAND ARGS...
set -uo pipefail
log_dir="$1"; min_processes="$2"; shift 2
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
shift
rm -rf "$log_dir" && mkdir -p "$log_dir"
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
  --show-leak-kinds=definite --trace-children=yes --child-silent-after-fork=yes \
  --log-file="$log_dir/memcheck.%p.log" "${options[@]}" "$@"
status=$?
logs=("$log_dir"/memcheck.*.log)
failed=0
if [ "$status" -ne 0 ]; then
  echo "memcheck_run: the command exited with $status" >&2
  failed=1
fi
if [ "${#logs[@]}" -lt "$min_processes" ] || [ ! -e "${logs[0]}" ]; then
  echo "memcheck_run: ${#logs[@]} processes traced, expected at least $min_processes" >&2
  failed=1
fi
for log in "${logs[@]}"; do
  [ -e "$log" ] || continue
  command=$(sed -n 's/^==[0-9]*== Command: //p' "$log" | head -1)
  summary=$(grep -h "ERROR SUMMARY" "$log" | tail -1)
  echo "memcheck: $command"
  echo "          ${summary#*== }"
  if ! grep -q "ERROR SUMMARY: 0 errors" "$log"; then
    cat "$log" >&2
    failed=1
  fi
done
exit "$failed"

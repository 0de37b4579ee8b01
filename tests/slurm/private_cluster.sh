#!/usr/bin/env bash
# A private single-node Slurm cluster for tests, started and stopped as root:
#   private_cluster.sh start DIR    makes DIR (which must not exist), writes its own munge key,
#                                   munge socket, slurm.conf with free ports, state and spool
#                                   folders, starts munged, slurmctld and slurmd, and waits until
#                                   the node takes jobs; prints "export SLURM_CONF=DIR/slurm.conf"
#   private_cluster.sh stop DIR     stops the daemons by their pid files and removes DIR
# Nothing outside DIR is touched; the machine's own munge and Slurm set-up is not used.
set -euo pipefail

die() { echo "private_cluster: $*" >&2; exit 1; }

# A TCP port that nothing listens on now (the kernel's choice for port 0).
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

start() {
  local dir=$1
  [ "$(id -u)" -eq 0 ] || die "must run as root (the daemons run as root and munge)"
  for p in munged slurmctld slurmd sbatch; do
    command -v "$p" >/dev/null || die "$p not found (packages slurm-wlm and munge)"
  done
  [ ! -e "$dir" ] || die "$dir already exists"
  mkdir -m 0755 "$dir"
  dir=$(cd "$dir" && pwd)
  mkdir -m 0700 "$dir/munge" "$dir/state" "$dir/spool" "$dir/log"
  # The socket's folder must be searchable by every client; the key's stays private.
  mkdir -m 0755 "$dir/munge-socket"
  chown munge:munge "$dir/munge" "$dir/munge-socket"
  # 1024 random bytes: the key only this cluster's daemons and clients share.
  head -c 1024 /dev/urandom >"$dir/munge/munge.key"
  chown munge:munge "$dir/munge/munge.key"
  chmod 0400 "$dir/munge/munge.key"
  local socket="$dir/munge-socket/munge.socket"
  setpriv --reuid=munge --regid=munge --clear-groups -- munged \
    --socket="$socket" --key-file="$dir/munge/munge.key" --pid-file="$dir/munge/munged.pid" \
    --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed" \
    || die "munged did not start: $(cat "$dir/munge/munged.log" 2>/dev/null)"
  wait_for 10 test -S "$socket" || die "munged made no socket"
  local host; host=$(hostname)
  local cpus; cpus=$(nproc)
  cat >"$dir/slurm.conf" <<CONF
ClusterName=qsimtest
SlurmctldHost=$host
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MaxArraySize=65537
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$dir/slurm.conf"
  slurmctld -f "$SLURM_CONF" || die "slurmctld did not start: $(tail -5 "$dir/log/slurmctld.log" 2>/dev/null)"
  slurmd -f "$SLURM_CONF" || die "slurmd did not start: $(tail -5 "$dir/log/slurmd.log" 2>/dev/null)"
  wait_for 30 sh -c 'sinfo -h -o %t | grep -qE "^(idle|mix|alloc)"' \
    || die "the node did not come up: $(sinfo 2>&1; tail -5 "$dir/log/slurmctld.log" "$dir/log/slurmd.log" 2>/dev/null)"
  echo "export SLURM_CONF=$dir/slurm.conf"
}

stop_pidfile() {
  local file=$1
  [ -f "$file" ] || return 0
  local pid; pid=$(cat "$file")
  kill "$pid" 2>/dev/null || return 0
  local end=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null; do
    if [ $SECONDS -ge $end ]; then kill -9 "$pid" 2>/dev/null || true; break; fi
    sleep 0.1
  done
}

stop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  stop_pidfile "$dir/slurmd.pid"
  stop_pidfile "$dir/slurmctld.pid"
  stop_pidfile "$dir/munge/munged.pid"
  rm -rf "$dir"
}

case "${1:-}" in
  start) [ $# -eq 2 ] || die "usage: $0 start DIR"; start "$2" ;;
  stop) [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop "$2" ;;
  *) die "usage: $0 start|stop DIR" ;;
esac

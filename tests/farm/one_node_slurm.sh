# A one-node Slurm cluster for tests, as root, sourced by the farm tests: munged, slurmctld and
# slurmd with their configuration, key, state, spool, logs and sockets in one folder, no cgroups,
# nothing read or written under /etc. slurm_cluster_start brings it up and exports SLURM_CONF;
# slurm_cluster_stop cancels what is queued and stops exactly the daemons started here, by their
# process ids.

slurm_daemon_pids=()
slurm_ctld_pid=""
slurm_base=""
# munged wants every folder above its socket open to all (o+x); the build tree may lie in a
# private folder, so the socket gets a folder of its own under /tmp.
slurm_socket_dir=""

slurm_log() { printf '[slurm %s] %s\n' "$(date +%T)" "$*" >&2; }

slurm_show_logs() {
  local file
  for file in "$slurm_base"/log/*.log "$slurm_base"/log/*.stdout "$slurm_base"/munge/munged.stderr; do
    [[ -s $file ]] || continue
    echo "---- last lines of $file" >&2
    tail -n 20 "$file" >&2
  done
}

# slurm_wait_for SECONDS WHAT COMMAND...: fails with the daemons' logs when it does not come.
slurm_wait_for() {
  local seconds=$1 what=$2
  shift 2
  local end=$(($(date +%s) + seconds))
  until "$@" >/dev/null 2>&1; do
    if (($(date +%s) >= end)); then
      slurm_log "no $what after ${seconds}s"
      slurm_show_logs
      return 1
    fi
    local pid
    for pid in "${slurm_daemon_pids[@]}"; do
      if ! kill -0 "$pid" 2>/dev/null; then
        slurm_log "a daemon (pid $pid) ended while waiting for $what"
        slurm_show_logs
        return 1
      fi
    done
    sleep 0.1
  done
}

slurm_write_config() {
  local port=$1 host=$2
  local hardware memory node
  hardware=$(slurmd -C | head -n1)
  memory=$(sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p' <<<"$hardware")
  # A slightly smaller reading of the memory later must not drain the node.
  node="$(sed 's/ RealMemory=[0-9]*//' <<<"$hardware") RealMemory=$((memory * 9 / 10))"
  : >"$slurm_base/etc/plugstack.conf"
  cat >"$SLURM_CONF" <<EOF
ClusterName=spumora-test
SlurmctldHost=${host}(127.0.0.1)
SlurmctldPort=${port}
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$slurm_socket_dir/munge.socket,cred_expire=5
CredType=cred/munge
StateSaveLocation=$slurm_base/state
SlurmdSpoolDir=$slurm_base/spool
SlurmctldPidFile=$slurm_base/log/slurmctld.pid
SlurmdPidFile=$slurm_base/log/slurmd.pid
SlurmctldLogFile=$slurm_base/log/slurmctld.log
SlurmdLogFile=$slurm_base/log/slurmd.log
PlugStackConfig=$slurm_base/etc/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/backfill
SchedulerParameters=batch_sched_delay=0,sched_interval=1,bf_interval=1
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
${node} NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
}

# slurm_cluster_start FOLDER PORT: the folder is emptied first; PORT and PORT + 1 must be free.
slurm_cluster_start() {
  slurm_base=$1
  local port=$2 host
  host=$(hostname -s)
  local program
  for program in munged mungekey munge slurmctld slurmd sbatch squeue scancel scontrol sinfo sdiag; do
    if ! command -v "$program" >/dev/null; then
      slurm_log "$program is not installed (Debian: apt-get install slurmctld slurmd slurm-client munge)"
      return 1
    fi
  done
  if ((EUID != 0)); then
    slurm_log "the one-node cluster runs its daemons as root; this runs as user $(id -un)"
    return 1
  fi
  rm -rf "$slurm_base"
  mkdir -p "$slurm_base"/{etc,state,spool,log,munge}
  chmod 755 "$slurm_base" "$slurm_base/munge"
  slurm_socket_dir=$(mktemp -d /tmp/spumora-munge.XXXXXX) || return 1
  chmod 755 "$slurm_socket_dir" # o+x for munged, not o+w
  export SLURM_CONF=$slurm_base/etc/slurm.conf
  slurm_write_config "$port" "$host" || return 1

  mungekey --create --keyfile="$slurm_base/munge/munge.key" || return 1
  # In the foreground munged stays this shell's child (its pid is $!) and logs to stderr.
  munged -F --key-file="$slurm_base/munge/munge.key" --socket="$slurm_socket_dir/munge.socket" \
    --pid-file="$slurm_base/munge/munged.pid" --seed-file="$slurm_base/munge/munged.seed" \
    --log-file="$slurm_base/munge/munged.log" >"$slurm_base/munge/munged.stderr" 2>&1 &
  slurm_daemon_pids+=($!)
  slurm_wait_for 10 "answer from munged" munge -S "$slurm_socket_dir/munge.socket" -n || return 1

  slurmctld -D -f "$SLURM_CONF" >"$slurm_base/log/slurmctld.stdout" 2>&1 &
  slurm_ctld_pid=$!
  slurm_daemon_pids+=($!)
  slurm_wait_for 20 "answer from slurmctld" scontrol ping || return 1

  slurmd -D -f "$SLURM_CONF" -N "$host" >"$slurm_base/log/slurmd.stdout" 2>&1 &
  slurm_daemon_pids+=($!)
  slurm_node_idle() { [[ $(sinfo -h -N -n "$host" -o %T) == idle ]]; }
  slurm_wait_for 30 "idle node $host" slurm_node_idle || return 1
  # An array submitted before slurmctld's first scheduling pass waits for it and misses the
  # first poll of sbatch --wait, which then returns only at its second, eight seconds later.
  slurm_scheduled_once() {
    (($(sdiag | awk '/Main schedule statistics/ {m = 1} m && /Total cycles:/ {print $3; exit}') >= 1))
  }
  slurm_wait_for 30 "first scheduling pass" slurm_scheduled_once || return 1
  slurm_log "cluster up: munged, slurmctld, slurmd as pids ${slurm_daemon_pids[*]}"
}

# Returns 1 if a daemon had to be killed or is still there.
slurm_cluster_stop() {
  local status=0 i pid
  # Jobs first, while slurmd runs: a batch step's slurmstepd is not slurmd's child, ignores
  # SIGTERM and would outlive it.
  if [[ -n $slurm_ctld_pid ]] && kill -0 "$slurm_ctld_pid" 2>/dev/null; then
    scancel --full --user="$(id -un)" >/dev/null 2>&1
    for _ in $(seq 100); do
      [[ -z $(squeue -h 2>/dev/null) ]] && break
      sleep 0.1
    done
  fi
  for ((i = ${#slurm_daemon_pids[@]} - 1; i >= 0; i--)); do
    pid=${slurm_daemon_pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      slurm_log "pid $pid ignored SIGTERM for 10 s; killing it"
      kill -KILL "$pid" 2>/dev/null
      status=1
    fi
    wait "$pid" 2>/dev/null
  done
  for pid in "${slurm_daemon_pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      slurm_log "pid $pid is still running"
      status=1
    fi
  done
  slurm_daemon_pids=()
  slurm_ctld_pid=""
  [[ -n $slurm_socket_dir ]] && rm -rf "$slurm_socket_dir"
  slurm_socket_dir=""
  return $status
}

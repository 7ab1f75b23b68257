# A one-node Slurm cluster of a script's own, for the job-array test and the batch benchmark:
# munged, slurmctld and slurmd started from a private configuration in a temporary folder, with
# ports of their own and no cgroups (proctrack/linuxproc, task/none), so that it runs as root in a
# container beside anything else. Source it from bash; it sets:
#
#   tmp         the temporary folder (removed again at the end)
#   SLURM_CONF  exported, so that sbatch, scancel and squeue reach this cluster
#   fail MSG    ends the script with a message
#
# and stops every daemon it started, and every job, when the script exits however it ends (an EXIT
# trap; a script that sets its own must call stop_cluster from it). The node has CPUS processors
# (default 2).

for tool in munged slurmctld slurmd sbatch scancel squeue sinfo scontrol python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool: tools/setup --tests installs it" >&2; exit 1; }
done

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/parlowen-slurm-XXXXXX")
pids=()
stop_cluster() {
    local status=$?
    # The daemons run in the foreground as this script's children: each is stopped by its own id,
    # the last started first, so that munged outlives the daemons that ask it.
    local i pid
    if ((${#pids[@]} > 1)); then # first the jobs still queued or running, so that their steps end
        scancel --quiet --user="$(id -un)" 2>/dev/null || true
        for ((i = 0; i < 50; ++i)); do
            [ -z "$(squeue -h 2>/dev/null)" ] && break
            sleep 0.2
        done
    fi
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    # A job step's daemon left behind holds the node's log open: that names it as this cluster's.
    for pid in $(find /proc/[0-9]*/fd -lname "$tmp/*" 2>/dev/null | cut -d/ -f3 | sort -u); do
        [ "$pid" != $$ ] && kill -KILL "$pid" 2>/dev/null || true # it ignores SIGTERM
    done
    if ((status != 0)); then
        for log in "$tmp"/*.log; do
            [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
        done
    fi
    rm -rf "$tmp"
    exit $status
}
trap stop_cluster EXIT

# --- the cluster ------------------------------------------------------------------------------
mkdir -p "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/logs"
chmod 755 "$tmp/munge"
head -c 1024 /dev/urandom >"$tmp/munge/munge.key"
chmod 400 "$tmp/munge/munge.key"
socket=$tmp/munge/munge.socket
munged -F -f --socket="$socket" --key-file="$tmp/munge/munge.key" --pid-file="$tmp/munge/munged.pid" \
    --seed-file="$tmp/munge/seed" --log-file="$tmp/munged.log" >>"$tmp/munged.log" 2>&1 &
pids+=($!)

read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
node=$(hostname -s)
cat >"$tmp/slurm.conf" <<CONF
ClusterName=parlowentest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
PlugStackConfig=$tmp/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
MpiDefault=none
SwitchType=switch/none
SlurmdParameters=config_overrides
ReturnToService=2
KillWait=10
InactiveLimit=0
NodeName=$node NodeAddr=127.0.0.1 CPUs=${CPUS:-2} State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
: >"$tmp/plugstack.conf"
export SLURM_CONF=$tmp/slurm.conf

for ((i = 0; i < 100; ++i)); do
    [ -S "$socket" ] && break
    sleep 0.1
done
slurmctld -D -i >/dev/null 2>&1 & # it logs to its own file too
pids+=($!)
slurmd -D -N "$node" >/dev/null 2>&1 &
pids+=($!)
for ((i = 0; ; ++i)); do
    state=$(sinfo -h -n "$node" -o %T 2>/dev/null || true)
    [ "$state" = idle ] && break
    ((i < 300)) || fail "the node did not become idle (state: '$state')"
    sleep 0.2
done


#!/usr/bin/env bash
# A simulation spread by a real batch engine: starts a Slurm of one node on this machine (Debian's
# slurm-wlm and munge), plays the parts of a simulation as an array job (SLURM_ARRAY_TASK_ID picks
# the part), merges them and compares the merged report with the same runs played in one go, byte
# for byte. Stops what it started and removes its state on any exit. A check for developers: it
# needs root (for the daemons) and a built game.
# Usage: scripts/slurm-check.sh [VIGIL_BINARY] [PARTS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vigil=$(realpath "${1:-$root/build/src/vigil}")
parts=${2:-3}
[[ -x $vigil ]] || { echo "slurm-check: no game at $vigil (build it first)" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "slurm-check: needs root, to start munged, slurmctld and slurmd" >&2; exit 2; }

if ! command -v slurmctld >/dev/null || ! command -v munged >/dev/null; then
    echo "slurm-check: installing slurm-wlm and munge"
    DEBIAN_FRONTEND=noninteractive apt-get install -y slurm-wlm munge >/dev/null
fi

state=$(mktemp -d /tmp/vigil-slurm.XXXXXX)
chmod 755 "$state"
started_munge=
cleanup() {
    local code=$?
    set +e
    if [[ -n ${SLURM_CONF:-} ]]; then scancel --full --quiet --user=root 2>/dev/null; fi
    # Each daemon by the pid it wrote, never by name: another Slurm on this machine is not ours.
    # Each waited for: munged writes its seed into the state folder on its way out, and a folder
    # removed under it was left behind.
    local daemons=(slurmd slurmctld)
    [[ -n $started_munge ]] && daemons+=(munged)
    for daemon in "${daemons[@]}"; do
        if [[ -s $state/$daemon.pid ]]; then
            local pid
            pid=$(cat "$state/$daemon.pid")
            kill "$pid" 2>/dev/null
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null # only one that did not end
        fi
    done
    if [[ $code != 0 ]]; then
        echo "slurm-check: failed; the daemons' last lines:" >&2
        tail -n 5 "$state"/*.log 2>/dev/null >&2
    fi
    rm -rf "$state"
    exit "$code"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# munge: the one that runs already, else one of ours with its own socket and pid file.
munge_socket=/run/munge/munge.socket.2
if ! munge -n >/dev/null 2>&1; then
    munge_socket=$state/munge.socket
    mkdir -p "$state/munge"
    munged --force --socket="$munge_socket" --pid-file="$state/munged.pid" --log-file="$state/munged.log" \
        --seed-file="$state/munge/seed"
    started_munge=yes
    for _ in $(seq 50); do munge -S "$munge_socket" -n >/dev/null 2>&1 && break; sleep 0.1; done
fi

host=$(hostname -s)
cpus=$(nproc)
conf=$state/slurm.conf
# Ports of our own, so that a Slurm already running here is left alone.
cat >"$conf" <<EOF
ClusterName=vigilcheck
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$munge_socket
CredType=cred/munge
SlurmctldPort=16817
SlurmdPort=16818
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/spool
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/slurmctld.log
SlurmdLogFile=$state/slurmd.log
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=check Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
mkdir -p "$state/ctld" "$state/spool"
export SLURM_CONF=$conf
# An absolute -f: the daemons change folder as they start.
slurmctld -f "$conf"
slurmd -f "$conf"
for i in $(seq 100); do
    [[ $(sinfo -h -o %t 2>/dev/null) == idle ]] && break
    [[ $i == 100 ]] && { echo "slurm-check: the node never came up idle" >&2; exit 1; }
    sleep 0.2
done
echo "slurm-check: Slurm runs on $host ($cpus CPUs); $parts parts as an array job"

work=$state/work
mkdir -p "$work"
chmod 755 "$work"
simulate=(simulate --data "$root/data" --policy steady --hours 0.05 --runs 7 --seed 3)
cat >"$work/part.sh" <<EOF
#!/bin/sh
exec "$vigil" ${simulate[*]} --jobs 1 --shard "\$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT" --out "$work/part-\$SLURM_ARRAY_TASK_ID"
EOF
chmod +x "$work/part.sh"
sbatch --wait --quiet --array="1-$parts" --output="$work/log-%a.txt" --chdir="$work" "$work/part.sh"
for k in $(seq "$parts"); do
    [[ -f $work/part-$k/part-$k-of-$parts.json ]] || { echo "slurm-check: part $k left no note" >&2; cat "$work/log-$k.txt" >&2; exit 1; }
done
"$vigil" simulate --merge "$work"/part-[0-9]* --out "$work/merged" >/dev/null
"$vigil" "${simulate[@]}" --out "$work/one" >/dev/null 2>&1
if diff -r -x charts.log "$work/one" "$work/merged"; then
    echo "slurm-check: passed: $parts parts of 7 runs through Slurm merge into the one-machine report, byte for byte"
else
    echo "slurm-check: the merged report differs from the one-machine report" >&2
    exit 1
fi

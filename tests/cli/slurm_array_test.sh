#!/usr/bin/env bash
# The shipped job-array script under a one-node Slurm cluster of the test's own: munged, slurmctld
# and slurmd started from a private configuration in a temporary folder (ports of their own, no
# cgroups, so it runs as root in a container) and stopped again however the test ends.
#
#   slurm_array_test.sh BUILD-DIR SOURCE-DIR
#
# 1. Twelve short files in three tasks: every output exists exactly once, each file was transcribed
#    by exactly one task.
# 2. A second submission, into a fresh folder, with a long file among them: the task that has it is
#    cancelled while transcribing it. Only whole outputs are left.
# 3. The same submission again: only the files whose outputs were missing are transcribed, and
#    the outputs already there are left untouched.
set -euo pipefail
build=$1
source=$2
script=$source/contrib/slurm/parlowen-array.sbatch

# shellcheck source=../support/slurm_cluster.sh
. "$source/tests/support/slurm_cluster.sh"

# --- the files --------------------------------------------------------------------------------
fixture() { "$build/tests/fixtures/parlowen_fixture" "$@"; }
model=$(fixture tiny-model)
short=$(fixture stereo-mp3)
long=$(fixture silence-mp3 600) # seconds of work with the tiny model, and half the size of the rest
archive=$tmp/archive
files=()
for i in $(seq 1 12); do
    file=$(printf '%s/year %d/talk %02d.mp3' "$archive" $((i % 3)) "$i")
    mkdir -p "$(dirname "$file")"
    cp "$short" "$file"
    files+=("$file")
done
printf '%s\n' "${files[@]}" >"$tmp/list"
export PARLOWEN_CLI=$build/parlowen-cli

# The outputs under a folder, relative to it, one per line.
outputs() { (cd "$1" && find . -type f | sort); }
# The outputs an archive's files should have under a folder.
expected_outputs() {
    local file
    for file in "$@"; do
        file=${file#"$archive"}
        echo ".${file%.mp3}.srt"
    done | sort
}
# The files a run's tasks started, one line each, from the JSON lines of its logs.
started_files() {
    cat "$tmp/logs/$1"-*.out | python3 -c '
import json, sys
for line in sys.stdin:
    event = json.loads(line)
    if event["event"] == "started":
        print(event["file"])' | sort
}
submit() { # submit RUN TASKS OUTPUT-DIR LIST [sbatch options...]: prints the job id
    local run=$1 tasks=$2 out=$3 list=$4
    shift 4
    sbatch --parsable "$@" --array="0-$((tasks - 1))" --cpus-per-task=1 \
        --output="$tmp/logs/$run-%a.out" --error="$tmp/logs/$run-%a.err" "$script" \
        --model "$model" --language en --files-from "$list" --output-dir "$out" --base "$archive" --save srt
}

# Waits until every task of job $1 has ended (sbatch --wait looks only every half minute at
# last); succeeds when each ended with status 0.
wait_for_job() {
    local i
    for ((i = 0; i < 3000; ++i)); do
        [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && break
        sleep 0.2
    done
    [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] || fail "job $1 did not end"
    ! scontrol show job "$1" | grep -o 'ExitCode=[0-9:]*' | grep -qv 'ExitCode=0:0'
}

# --- 1. every file once -----------------------------------------------------------------------
wait_for_job "$(submit one 3 "$tmp/out1" "$tmp/list")" || fail "the first array failed: $(cat "$tmp"/logs/one-*.err)"
[ "$(outputs "$tmp/out1")" = "$(expected_outputs "${files[@]}")" ] ||
    fail "outputs of the first array: $(outputs "$tmp/out1")"
[ "$(started_files one)" = "$(printf '%s\n' "${files[@]}" | sort)" ] ||
    fail "each file by exactly one task: $(started_files one)"
for task in 0 1 2; do
    grep -q '"event":"summary","done":[1-9]' "$tmp/logs/one-$task.out" || fail "task $task did no file"
done

# --- 2. a task cancelled mid-run ----------------------------------------------------------------
# The long file outweighs any other, so share 0 holds it; it comes first in the list, so that the
# short files of share 0 come after it and are never reached.
cp "$long" "$archive/long.mp3"
{ echo "$archive/long.mp3"; printf '%s\n' "${files[@]}"; } >"$tmp/list2"
job=$(submit two 2 "$tmp/out2" "$tmp/list2")
for ((i = 0; ; ++i)); do
    grep -qs "\"file\":\"$archive/long.mp3\"" "$tmp/logs/two-0.out" && break
    ((i < 1200)) || fail "task 0 never started the long file"
    sleep 0.1
done
scancel "${job}_0"
wait_for_job "$job" && fail "a cancelled array reported success"
grep -q '"event":"summary"' "$tmp/logs/two-0.out" || fail "the cancelled task did not end with its summary"
[ ! -e "$tmp/out2/long.srt" ] || fail "the cancelled file has an output"
missing=()
for file in "${files[@]}" "$archive/long.mp3"; do
    out=${file#"$archive"}
    out=$tmp/out2${out%.mp3}.srt
    [ -e "$out" ] || missing+=("$file")
done
((${#missing[@]} >= 2)) || fail "task 0 had no file after the long one: ${missing[*]}"
echo "the cancelled task left ${#missing[@]} file(s) for the resubmission"
find "$tmp/out2" -name '*.srt' -exec stat -c '%i %Y %n' {} + >"$tmp/before"
find "$tmp/out2" -name '*.partial' | grep -q . && fail "a temporary file was left behind: no file was being saved"

# --- 3. the same submission again ---------------------------------------------------------------
wait_for_job "$(submit three 2 "$tmp/out2" "$tmp/list2")" || fail "the resubmission failed"
[ "$(started_files three)" = "$(printf '%s\n' "${missing[@]}" | sort)" ] ||
    fail "the resubmission did $(started_files three), not the missing ${missing[*]}"
[ "$(outputs "$tmp/out2")" = "$(expected_outputs "${files[@]}" "$archive/long.mp3")" ] ||
    fail "outputs after the resubmission: $(outputs "$tmp/out2")"
while read -r inode mtime name; do
    [ "$(stat -c '%i %Y' "$name")" = "$inode $mtime" ] || fail "$name was written again"
done <"$tmp/before"
echo "slurm array: all checks passed"

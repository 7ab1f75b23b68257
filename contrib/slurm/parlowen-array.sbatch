#!/usr/bin/env bash
# Transcribes an archive with a Slurm job array: each task of the array runs parlowen-cli over its
# own share of one list of files. Every argument goes to parlowen-cli as it stands; the script adds
# the task's share (--shard), its threads (--threads, from --cpus-per-task) and --skip-done, so
# that submitting the same command again after a failure, a time limit or a pre-emption does only
# the files whose outputs are missing.
#
#   sbatch --array=0-9 --cpus-per-task=4 --time=04:00:00 parlowen-array.sbatch \
#       --model /shared/models/ggml-small-q5_1.bin --files-from archive.txt \
#       --output-dir /shared/transcripts --base /shared/archive --save srt --save txt
#
# The array's task numbers must run from 0 to N-1 (--array=0-9, optionally with %LIMIT): task K
# takes share K of N. The model is a file on a folder that every compute node reads (--model
# PATH); compute nodes download nothing. parlowen-cli is taken from PARLOWEN_CLI when set, else
# from PATH (sbatch passes the submitting shell's environment on by default).
#
# Each task writes its JSON lines to parlowen-JOB_TASK.out and its messages to
# parlowen-JOB_TASK.err in the folder sbatch was run in; its exit status is parlowen-cli's
# (0 when nothing failed).
#
#SBATCH --job-name=parlowen
#SBATCH --output=parlowen-%A_%a.out
#SBATCH --error=parlowen-%A_%a.err
#SBATCH --cpus-per-task=1
set -euo pipefail

fail() {
    echo "parlowen-array: $*" >&2
    exit 2
}

[ -n "${SLURM_ARRAY_TASK_ID:-}" ] || fail "submit this script as a job array: sbatch --array=0-N ..."
count=${SLURM_ARRAY_TASK_COUNT:?}
first=${SLURM_ARRAY_TASK_MIN:?}
last=${SLURM_ARRAY_TASK_MAX:?}
((first == 0 && last == count - 1)) ||
    fail "the array's task numbers must run from 0 to N-1 without gaps (--array=0-$((count - 1))), not $first to $last"

model_named=no
for arg in "$@"; do
    [ "$arg" = --model ] && model_named=yes
done
[ "$model_named" = yes ] || fail "name the model file with --model PATH on a folder every node reads"

args=(--shard "$SLURM_ARRAY_TASK_ID/$count" --skip-done)
[ -n "${SLURM_CPUS_PER_TASK:-}" ] && args+=(--threads "$SLURM_CPUS_PER_TASK")

# exec: the scheduler's SIGTERM at a time limit or a cancel reaches parlowen-cli itself, which stops
# the file it is on and ends with its summary; outputs appear only when whole.
exec "${PARLOWEN_CLI:-parlowen-cli}" "${args[@]}" "$@"

#!/usr/bin/env bash
# Runs the engine's benchmarks once and prints what they measured, with ratios against the
# reference tools. Build first (from the repository root):
#
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLOWEN_BENCH=ON
#   cmake --build build --target bench_decode bench_stop parlowen-cli parlowen_fixture whisper-cli
#   bench/engine/run_benchmarks.sh [decode] [recognise] [memory] [stop] [batch] [skip]   (all when none is named)
#
# decode     a 60-minute 44.1 kHz stereo MP3 to 16 kHz mono float: bench_decode against the ffmpeg
#            command; goal: ratio <= 1.0 and our peak memory under 120 MB
# recognise  parlowen-cli against whisper.cpp's own whisper-cli (built with -DPARLOWEN_BENCH=ON from
#            the same source, the same shared libraries and CPU variants), on a 2-minute WAV with the
#            small-shaped synthetic model, the same threads and the same decoding parameters;
#            interleaved runs, RUNS of each (default 3); goal: median wall-time ratio <= 1.03
# memory     peak memory of both tools on a 10-second and the 2-minute WAV with the small-shaped
#            model, RUNS interleaved runs of each (the model dominates; goal: ours no higher), then
#            on a 3-hour WAV with the tiny synthetic model so that the run stays short (and of
#            decoding alone)
# stop       how long a Stop waits: ten moments of an encoder pass, the model's load and language
#            detection (small-shaped model); goal <= 0.2 s
# batch      40 short files (15 s each, BATCH_MODEL: tiny-model by default, or small-shaped-model):
#            one parlowen-cli over the list against a two-task Slurm job array of one thread per
#            task on a one-node cluster started for the run (throughput and total processor time),
#            and parlowen-cli against whisper-cli started once per file, with the same threads
# skip       speech detection: a 13-minute recording of spoken turns with 30 % pauses and two
#            minutes of music, small-shaped model, interleaved runs of parlowen-cli (skipping, as
#            by default), whisper-cli without detection and whisper-cli with --vad and the same
#            detector model; goals: ours at least 1.25 times as fast as whisper-cli without
#            detection, and no slower than with it (whisper-cli --vad is stopped after VAD_LIMIT
#            seconds, 600 by default, and then counts as at least that long). Then ten minutes of silence, noise and music:
#            no segment, in at most 5 % of whisper-cli's time without detection. Then the detector's
#            own cost and peak memory on a 3-hour file of noise (tiny model: any pass costs little),
#            against decoding alone
#
# The other parts give parlowen-cli --keep-silence, so that both tools hear the same samples.
#
# Inputs are made once and kept in <build>/bench-data. Every program is started with an argument
# vector; nothing goes through a shell string.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${PARLOWEN_BUILD:-$root/build}
data=$build/bench-data
mkdir -p "$data"
threads=$(nproc) # the processors this process may use, as the recogniser counts them
((threads > 8)) && threads=8

fixture() { "$build/tests/fixtures/parlowen_fixture" "$@"; }

# Runs a command and prints its wall time in seconds and its peak memory in KiB. A command that may
# run far longer than the others is stopped after LIMIT seconds, and then the wall time printed is
# "LIMIT+"; a LIMIT of 0 sets none. The command's output is thrown away.
measure_within() { # measure_within LIMIT COMMAND...
    local limit=$1 out
    shift
    out=$(mktemp)
    /usr/bin/time -o "$out" -f "%e %M" timeout "$limit" "$@" >/dev/null 2>&1 || true
    if grep -q "non-zero status 124" "$out"; then
        echo "$limit+ $(tail -n 1 "$out" | cut -d' ' -f2)"
    else
        tail -n 1 "$out"
    fi
    rm -f "$out"
}
measure() { measure_within 0 "$@"; }

ratio() { python3 -c 'import sys; print("%.3f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }
smaller() { python3 -c 'import sys; print(min(float(a) for a in sys.argv[1:]))' "$@"; }
median() { python3 -c 'import statistics, sys; print(statistics.median(float(a) for a in sys.argv[1:]))' "$@"; }

# Prints the times of both tools and the ratio of their best runs; reads the arrays `theirs` and
# `ours` (wall seconds, one entry per run).
report_ratio() { # report_ratio WHAT THEIR-TOOL OUR-TOOL GOAL
    echo "$2: ${theirs[*]} s; $3: ${ours[*]} s"
    echo "$1 ratio ($3 / $2, best of ${#ours[@]}): $(ratio "$(smaller "${ours[@]}")" "$(smaller "${theirs[@]}")")   goal $4"
}

# The same with the ratio of the medians.
report_median_ratio() { # report_median_ratio WHAT THEIR-TOOL OUR-TOOL GOAL
    echo "$2: ${theirs[*]} s; $3: ${ours[*]} s"
    echo "$1 ratio ($3 / $2, medians of ${#ours[@]}): $(ratio "$(median "${ours[@]}")" "$(median "${theirs[@]}")")   goal $4"
}

make_audio() { # make_audio NAME SECONDS RATE CHANNELS CODEC-ARGS...
    local name=$1 seconds=$2 rate=$3 channels=$4
    shift 4
    [ -f "$data/$name" ] && return
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
        -i "anoisesrc=color=pink:sample_rate=$rate:amplitude=0.2:duration=$seconds" -ac "$channels" "$@" \
        "$data/tmp.$name"
    mv "$data/tmp.$name" "$data/$name"
}

run_decode() {
    echo "== decoding: 60-minute 44.1 kHz stereo MP3 to 16 kHz mono float"
    make_audio decode-60min.mp3 3600 44100 2 -c:a libmp3lame -b:a 128k
    local mp3=$data/decode-60min.mp3 ours=() theirs=() peak=0 r
    for _ in 1 2; do # alternated, best of two each: the machine is shared
        r=$(measure ffmpeg -nostdin -v error -i "$mp3" -ar 16000 -ac 1 -f f32le -y /dev/null)
        theirs+=("${r% *}")
        r=$(measure "$build/bench/engine/bench_decode" "$mp3")
        ours+=("${r% *}")
        peak=${r#* }
    done
    report_ratio decode "ffmpeg command" ours "<= 1.0"
    echo "our peak memory: $((peak / 1024)) MiB   goal < 120 MB"
}

# whisper.cpp's own command-line tool, built in this build folder from the same source with the
# same settings (-DPARLOWEN_BENCH=ON); it loads the CPU variants from its own folder, as ours do.
whisper_cli() {
    if [ ! -x "$build/whisper-cli" ]; then
        echo "whisper-cli missing: configure with -DPARLOWEN_BENCH=ON and build the whisper-cli target" >&2
        exit 1
    fi
    echo "$build/whisper-cli"
}

# The same decoding parameters as ours: greedy with best_of 5, no flash attention, non-speech
# tokens suppressed, language detected, CPU only, the same thread count.
whisper_cli_args=(-bs 1 -bo 5 -nfa -sns -l auto -np -ng)

run_recognise() {
    echo "== recognition: 2-minute WAV, small-shaped model, $threads threads"
    local cli model wav ours=() theirs=() r
    cli=$(whisper_cli)
    model=$(fixture small-shaped-model)
    make_audio speech-2min.wav 120 16000 1 -c:a pcm_s16le
    wav=$data/speech-2min.wav
    for ((i = 0; i < ${RUNS:-3}; ++i)); do
        r=$(measure "$cli" -m "$model" -f "$wav" -t "$threads" "${whisper_cli_args[@]}")
        theirs+=("${r% *}")
        r=$(measure "$build/parlowen-cli" --keep-silence --model "$model" --language auto "$wav")
        ours+=("${r% *}")
    done
    report_median_ratio recognition whisper-cli parlowen-cli "<= 1.03"
}

run_memory() {
    local cli model wav r name ours theirs
    cli=$(whisper_cli)
    model=$(fixture small-shaped-model)
    make_audio speech-10s.wav 10 16000 1 -c:a pcm_s16le
    make_audio speech-2min.wav 120 16000 1 -c:a pcm_s16le
    for name in speech-10s.wav speech-2min.wav; do
        echo "== peak memory on $name (small-shaped model), interleaved runs, ${RUNS:-3} of each"
        wav=$data/$name
        ours=() theirs=()
        for ((i = 0; i < ${RUNS:-3}; ++i)); do
            r=$(measure "$build/parlowen-cli" --keep-silence --model "$model" --language auto "$wav")
            ours+=("${r#* }")
            r=$(measure "$cli" -m "$model" -f "$wav" -t "$threads" "${whisper_cli_args[@]}")
            theirs+=("${r#* }")
        done
        # In KiB: the two differ by far less than a MiB.
        echo "parlowen-cli: ${ours[*]} KiB (median $(median "${ours[@]}"))"
        echo "whisper-cli:  ${theirs[*]} KiB (median $(median "${theirs[@]}"))   goal: parlowen-cli no higher"
    done

    echo "== peak memory on a 3-hour file (tiny synthetic model)"
    model=$(fixture tiny-model)
    make_audio long-3h.wav 10800 16000 1 -c:a pcm_s16le
    wav=$data/long-3h.wav
    r=$(measure "$build/bench/engine/bench_decode" "$wav")
    echo "decoding alone: $((${r#* } / 1024)) MiB, ${r% *} s"
    r=$(measure "$build/parlowen-cli" --keep-silence --model "$model" --language auto "$wav")
    echo "parlowen-cli: $((${r#* } / 1024)) MiB, ${r% *} s"
    r=$(measure "$cli" -m "$model" -f "$wav" -t "$threads" "${whisper_cli_args[@]}")
    echo "whisper-cli:  $((${r#* } / 1024)) MiB, ${r% *} s"
}

# Runs a command and prints "wall_seconds cpu_seconds" (user and system, its children included).
measure_cpu() {
    local out
    out=$(mktemp)
    /usr/bin/time -o "$out" -f "%e %U %S" "$@" >/dev/null 2>&1
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$out"
    rm -f "$out"
}

per_minute() { python3 -c 'import sys; print("%.1f" % (float(sys.argv[1]) * 60 / float(sys.argv[2])))' "$@"; }

run_batch() {
    local model files=40 list=$data/batch-list r one slurm loop
    model=$(fixture "${BATCH_MODEL:-tiny-model}")
    make_audio batch-15s.wav 15 16000 1 -c:a pcm_s16le
    mkdir -p "$data/batch"
    : >"$list"
    for ((i = 0; i < files; ++i)); do
        cp "$data/batch-15s.wav" "$data/batch/file-$i.wav"
        echo "$data/batch/file-$i.wav" >>"$list"
    done
    local cli_args=(--model "$model" --language en --files-from "$list" --base "$data/batch" --save txt)

    echo "== batch: $files files of 15 s (${BATCH_MODEL:-tiny-model}), one parlowen-cli against a Slurm array"
    rm -rf "$data/batch-out"
    one=$(measure_cpu "$build/parlowen-cli" "${cli_args[@]}" --output-dir "$data/batch-out" --threads "$threads")
    echo "one parlowen-cli, $threads threads: ${one% *} s wall, ${one#* } s processor," \
        "$(per_minute "$files" "${one% *}") files/min"

    # The array runs the shipped script; each task's parlowen-cli is timed by a wrapper.
    slurm=$(
        CPUS=$(nproc) . "$root/tests/support/slurm_cluster.sh" >/dev/null
        printf '#!/bin/sh\nexec /usr/bin/time -o "%s/time-$SLURM_ARRAY_TASK_ID" -f "%%U %%S" "%s" "$@"\n' \
            "$tmp" "$build/parlowen-cli" >"$tmp/timed-cli"
        chmod +x "$tmp/timed-cli"
        start=$(date +%s.%N)
        PARLOWEN_CLI=$tmp/timed-cli sbatch --wait --quiet --array=0-1 --cpus-per-task=1 \
            --output="$tmp/task-%a.out" --error="$tmp/task-%a.err" "$root/contrib/slurm/parlowen-array.sbatch" \
            "${cli_args[@]}" --output-dir "$tmp/out" >/dev/null || fail "the array failed"
        end=$(date +%s.%N)
        cat "$tmp"/time-* | awk -v s="$start" -v e="$end" '{ cpu += $1 + $2 } END { printf "%.2f %.2f\n", e - s, cpu }'
    )
    echo "Slurm array, 2 tasks of 1 thread: ${slurm% *} s wall (submission to the end), ${slurm#* } s processor," \
        "$(per_minute "$files" "${slurm% *}") files/min"
    echo "throughput ratio (array / one process): $(ratio "${one% *}" "${slurm% *}");" \
        "processor time ratio: $(ratio "${slurm#* }" "${one#* }")"

    echo "== batch: parlowen-cli over the list against whisper-cli started once per file, $threads threads"
    local cli
    cli=$(whisper_cli)
    # The same decoding parameters, with the language given as ours is.
    local theirs_args=(-bs 1 -bo 5 -nfa -sns -l en -np -ng) start end
    rm -rf "$data/batch-out" "$data/batch-theirs"
    mkdir -p "$data/batch-theirs"
    start=$(date +%s.%N)
    for ((i = 0; i < files; ++i)); do
        "$cli" -m "$model" -f "$data/batch/file-$i.wav" -t "$threads" "${theirs_args[@]}" \
            -otxt -of "$data/batch-theirs/file-$i" >/dev/null 2>&1
    done
    end=$(date +%s.%N)
    loop=$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[2]) - float(sys.argv[1])))' "$start" "$end")
    one=$(measure_cpu "$build/parlowen-cli" "${cli_args[@]}" --output-dir "$data/batch-out" --threads "$threads")
    echo "whisper-cli per file: $loop s; parlowen-cli: ${one% *} s"
    echo "batch ratio (parlowen-cli / whisper-cli loop): $(ratio "${one% *}" "$loop")   goal <= 1.0"
}

run_stop() {
    echo "== stop delay during an encoder pass (small-shaped model, $threads threads)"
    "$build/bench/engine/bench_stop" "$(fixture small-shaped-model)"
}

run_skip() {
    local cli model detector recording quiet long r segments ours=() theirs=() vad=()
    cli=$(whisper_cli)
    model=$(fixture small-shaped-model)
    detector=$build/speech-detector.bin
    [ -f "$detector" ] || { echo "$detector missing: run tools/setup, then configure again" >&2; exit 1; }
    recording=$data/turns-13min.wav
    quiet=$data/no-speech-10min.wav
    [ -f "$recording" ] || python3 "$root/bench/engine/make_skip_inputs.py" recording "$recording"
    [ -f "$quiet" ] || python3 "$root/bench/engine/make_skip_inputs.py" no-speech "$quiet"

    echo "== speech detection: 13-minute recording, 30 % pauses and 2 minutes of music, small-shaped model"
    for ((i = 0; i < ${RUNS:-3}; ++i)); do
        r=$(measure "$cli" -m "$model" -f "$recording" -t "$threads" "${whisper_cli_args[@]}")
        theirs+=("${r% *}")
        # It can take very long (here one run went on for over half an hour: it runs the detector's
        # small network on each 32 ms of the file with the recogniser's threads, whose hand-overs
        # cost far more than the work), so it is stopped after VAD_LIMIT seconds (600 by default).
        r=$(measure_within "${VAD_LIMIT:-600}" "$cli" -m "$model" -f "$recording" -t "$threads" \
            "${whisper_cli_args[@]}" --vad -vm "$detector")
        vad+=("${r% *}")
        r=$(measure "$build/parlowen-cli" --model "$model" --language auto "$recording")
        ours+=("${r% *}")
    done
    report_median_ratio "against no detection" "whisper-cli" parlowen-cli "<= 0.8 (1.25 times as fast)"
    if [[ "${vad[*]}" == *+* ]]; then
        echo "whisper-cli --vad: ${vad[*]} s (+: stopped at the limit); parlowen-cli: ${ours[*]} s"
        echo "against --vad ratio (parlowen-cli / whisper-cli --vad, medians of ${#ours[@]}): below" \
            "$(ratio "$(median "${ours[@]}")" "${VAD_LIMIT:-600}")   goal <= 1.0"
    else
        theirs=("${vad[@]}")
        report_median_ratio "against --vad" "whisper-cli --vad" parlowen-cli "<= 1.0"
    fi

    echo "== no speech: 10 minutes of silence, noise and music, small-shaped model"
    ours=() theirs=()
    for ((i = 0; i < ${RUNS:-3}; ++i)); do
        r=$(measure "$cli" -m "$model" -f "$quiet" -t "$threads" "${whisper_cli_args[@]}")
        theirs+=("${r% *}")
        r=$(measure "$build/parlowen-cli" --model "$model" --language auto "$quiet")
        ours+=("${r% *}")
    done
    report_median_ratio "no speech" "whisper-cli" parlowen-cli "<= 0.05"
    segments=$("$build/parlowen-cli" --model "$model" --language auto "$quiet" | grep -c '"event":"segment"' || true)
    echo "segments heard in it: $segments   goal 0"

    echo "== the detector's own cost: 3 hours of noise (tiny model, so that any pass costs little)"
    make_audio long-3h.wav 10800 16000 1 -c:a pcm_s16le
    long=$data/long-3h.wav
    r=$(measure "$build/bench/engine/bench_decode" "$long")
    echo "decoding alone: ${r% *} s, $((${r#* } / 1024)) MiB"
    r=$(measure "$build/parlowen-cli" --model "$(fixture tiny-model)" --language auto "$long")
    echo "decoding and detection: ${r% *} s, peak $((${r#* } / 1024)) MiB"
}

parts=("$@")
((${#parts[@]})) || parts=(decode recognise memory stop batch skip)
for part in "${parts[@]}"; do
    case $part in
    decode | recognise | memory | stop | batch | skip) "run_$part" ;;
    *)
        echo "unknown benchmark: $part" >&2
        exit 2
        ;;
    esac
done

#!/usr/bin/env bash
# parlowen-cli.exe under Wine transcribes a WAV and an MP3 with the tiny scripted model: the
# Windows build's whole road from Media Foundation's decoding (Wine's, through GStreamer) to
# whisper.cpp's CPU code loaded from the DLLs beside the program.
#   cli_under_wine.sh BUILD_DIR SOURCE_DIR
# The media and the model are made here with this machine's ffmpeg and the model generator, and
# kept in BUILD_DIR/fixtures. Runs in the Wine prefix the caller set up (WINEPREFIX).
set -euo pipefail
build=$1 source=$2
fixtures="$build/fixtures"
mkdir -p "$fixtures"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

[ -s "$fixtures/tiny-model.bin" ] || python3 "$source/tests/fixtures/make_model.py" tiny "$fixtures/tiny-model.bin"
make_media() { # OUT ARGS...: ffmpeg writes to a temporary name, so a broken run leaves nothing
    local out=$1
    shift
    [ -s "$out" ] && return 0
    ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$out.part.${out##*.}" && mv "$out.part.${out##*.}" "$out"
}
make_media "$fixtures/tone.wav" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 -ac 2 -c:a pcm_s16le
make_media "$fixtures/tone.mp3" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 -ac 2 -c:a libmp3lame -b:a 128k

status=0
for media in tone.wav tone.mp3; do
    output=$(cd "$fixtures" && "$wine" "$build/parlowen-cli.exe" --model tiny-model.bin "$media" 2>&1) || {
        echo "FAIL: $media: parlowen-cli.exe ended with status $?"
        echo "$output"
        status=1
        continue
    }
    echo "$output"
    for want in '"event":"started"' '"text":" Hello world."' '"outcome":"completed"'; do
        if ! grep -qF "$want" <<<"$output"; then
            echo "FAIL: $media: no $want in the output"
            status=1
        fi
    done
    duration=$(grep -o '"duration":[0-9.]*' <<<"$output" | head -1 | cut -d: -f2)
    if ! awk -v d="${duration:-0}" 'BEGIN { exit !(d > 9.9 && d < 10.1) }'; then
        echo "FAIL: $media: the duration is ${duration:-missing}, not 10 seconds"
        status=1
    fi
done
exit $status

#!/usr/bin/env bash
# parlowen-cli.exe under Wine transcribes a WAV and an MP3 with the tiny scripted model and saves
# the text beside them: the Windows build's whole road from Media Foundation's decoding (Wine's,
# through GStreamer) to whisper.cpp's CPU code loaded from the DLLs beside the program, and back
# to a file on disk. One copy of the MP3 has a name outside every code page.
#
# Wine's source reader (version 8) cannot resample or down-mix, which Windows's does: the media
# transcribed here are 16 kHz mono already, and a 44.1 kHz stereo MP3 is shown to end with the
# message for sound this computer cannot read, as Windows would for sound without a converter.
#   cli_under_wine.sh BUILD_DIR FIXTURES_DIR
# Runs in the Wine prefix the caller set up (WINEPREFIX), on the media make_media.sh made.
set -euo pipefail
build=$1 fixtures=$2
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

# A fresh folder per run, so that the saved files are this run's own.
work="$build/cli-under-wine"
rm -rf "$work"
mkdir -p "$work"
cp "$fixtures/tiny-model.bin" "$fixtures/tone.mp3" "$work/"
cp "$fixtures/tone-16k.wav" "$work/wav-tone.wav"
cp "$fixtures/tone-16k.mp3" "$work/mp3-tone.mp3"
cp "$fixtures/tone-16k.mp3" "$work/tôn 音.mp3"

status=0
fail() {
    echo "FAIL: $*"
    status=1
}
for media in wav-tone.wav mp3-tone.mp3 "tôn 音.mp3"; do
    output=$(cd "$work" && "$wine" "$build/parlowen-cli.exe" --keep-silence --model tiny-model.bin --save txt "$media" 2>&1) || {
        fail "$media: parlowen-cli.exe ended with status $?"
        echo "$output"
        continue
    }
    echo "$output"
    for want in '"event":"started"' '"text":" Hello world."' '"outcome":"completed"' '"event":"saved"'; do
        grep -qF "$want" <<<"$output" || fail "$media: no $want in the output"
    done
    duration=$(grep -o '"duration":[0-9.]*' <<<"$output" | head -1 | cut -d: -f2)
    awk -v d="${duration:-0}" 'BEGIN { exit !(d > 9.9 && d < 10.1) }' ||
        fail "$media: the duration is ${duration:-missing}, not 10 seconds"
    saved="$work/${media%.*}.txt"
    if [ ! -f "$saved" ]; then
        fail "$media: no ${saved##*/} beside it"
    elif ! grep -qF "Hello world." "$saved"; then
        fail "$media: ${saved##*/} does not hold the text"
        cat "$saved"
    fi
done

echo "The speech detector beside the program: a tone is no speech, so nothing is heard and nothing is noticed."
output=$(cd "$work" && "$wine" "$build/parlowen-cli.exe" --model tiny-model.bin wav-tone.wav 2>&1) ||
    fail "wav-tone.wav without --keep-silence: ended with status $?"
echo "$output"
grep -qF '"outcome":"completed"' <<<"$output" || fail "wav-tone.wav without --keep-silence: not completed"
grep -qF '"event":"segment"' <<<"$output" && fail "wav-tone.wav without --keep-silence: the tone was transcribed"
grep -qF '"event":"notice"' <<<"$output" && fail "wav-tone.wav without --keep-silence: the detector is missing"

echo "Wine lacks what Windows has: no conversion of 44.1 kHz stereo to 16 kHz mono in the source reader."
output=$(cd "$work" && "$wine" "$build/parlowen-cli.exe" --model tiny-model.bin tone.mp3 2>&1) && fail "tone.mp3: completed under Wine"
echo "$output"
grep -qF "can't read the sound in this file" <<<"$output" || fail "tone.mp3: not the message for unreadable sound"
exit $status

#!/usr/bin/env bash
# Makes the media the Windows build's tests read under Wine, with this machine's ffmpeg, and the
# tiny scripted model; kept in FOLDER between runs.
#   make_media.sh SOURCE_DIR FOLDER
set -euo pipefail
source=$1 folder=$2
mkdir -p "$folder"

[ -s "$folder/tiny-model.bin" ] || python3 "$source/tests/fixtures/make_model.py" tiny "$folder/tiny-model.bin"

# OUT ARGS...: ffmpeg writes to a temporary name, so a broken run leaves nothing under OUT.
make_media() {
    local out=$folder/$1
    shift
    [ -s "$out" ] && return 0
    ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$out.part.${out##*.}"
    mv "$out.part.${out##*.}" "$out"
}
tone=sine=frequency=440:sample_rate=44100:duration=10
make_media tone.wav -f lavfi -i "$tone" -ac 2 -c:a pcm_s16le
make_media tone.mp3 -f lavfi -i "$tone" -ac 2 -c:a libmp3lame -b:a 128k
# The same sound already at 16 kHz mono, which needs no conversion by the media framework.
tone16=sine=frequency=440:sample_rate=16000:duration=10
make_media tone-16k.wav -f lavfi -i "$tone16" -ac 1 -c:a pcm_s16le
make_media tone-16k.mp3 -f lavfi -i "$tone16" -ac 1 -c:a libmp3lame -b:a 64k
picture=testsrc=size=320x240:rate=25:duration=5
make_media video-with-sound.mp4 -f lavfi -i "$picture" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 \
    -c:v mpeg4 -c:a aac -shortest -f mp4
make_media video-without-sound.mp4 -f lavfi -i "$picture" -c:v mpeg4 -an -f mp4

# The playback tests' timeline, as tests/fixtures makes it (timeline()): white noise on the left,
# on the right a tone of 300 + 40 s Hz in second s; and each decoded by ffmpeg into raw floats at
# 48 kHz, the reference the tests compare what was played with.
phase="300*t+20*floor(t)*(floor(t)-1)+40*floor(t)*(t-floor(t))"
timeline="anoisesrc=color=white:amplitude=0.3:seed=7:sample_rate=44100:duration=60[noise];"
timeline+="aevalsrc=0.3*sin(2*PI*($phase)):s=44100:d=60[tone];"
timeline+="[noise][tone]join=inputs=2:channel_layout=stereo[out]"
make_media timeline.mp3 -filter_complex "$timeline" -map "[out]" -c:a libmp3lame -b:a 192k -f mp3
make_media timeline.wav -filter_complex "$timeline" -map "[out]" -c:a pcm_s16le -f wav
for name in timeline.mp3 timeline.wav; do
    make_media "$name.48000.f32" -i "$folder/$name" -ar 48000 -c:a pcm_f32le -f f32le
done

if [ ! -s "$folder/text.mp3" ]; then
    for _ in $(seq 50); do echo "This is a plain text file, not a recording."; done >"$folder/text.mp3.part"
    mv "$folder/text.mp3.part" "$folder/text.mp3"
fi

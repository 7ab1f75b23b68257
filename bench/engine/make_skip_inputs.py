#!/usr/bin/env python3
"""Makes the inputs of the speech-detection benchmark, as 16 kHz mono WAV files.

  make_skip_inputs.py recording OUTPUT   13 minutes: spoken turns (espeak-ng, two voices taking
                                         turns) with pauses that make up 30 % of the file, and two
                                         minutes of synthetic music in two parts
  make_skip_inputs.py no-speech OUTPUT   10 minutes of silence, pink and white noise and music

Every program is started with an argument vector, never through a shell.
"""

import os
import subprocess
import sys
import tempfile

RATE = 16000
TOTAL = 13 * 60
MUSIC = 120
PAUSES = 0.3 * TOTAL

TURNS = [
    "Good morning, and thank you all for coming in so early. Before we start, let me go over the plan "
    "for today, because a few things have changed since last week.",
    "Thanks. I had a look at the numbers from the spring, and the short version is that we sold more "
    "than we expected, but the costs of shipping went up just as quickly.",
    "That matches what I heard from the warehouse. They told me the new boxes are cheaper, but they "
    "break more often, so we send a second parcel more often than we should.",
    "Then we should talk to the supplier again. Could you put together a short list of the orders "
    "that had to be sent twice, with the dates and the reasons?",
    "Of course. I can have that ready by Thursday. Do you want the customers' names on it as well, or "
    "only the order numbers and the places they went to?",
    "Only the numbers, please. The names stay with the service team. Now, the second point on the "
    "list is the new office, and I know some of you have questions about it.",
]
VOICES = ["en", "en-us"]

MUSIC_EXPR = (
    "aevalsrc=0.25*sin(2*PI*t*220*pow(2\\,floor(mod(t*4\\,8))/12*2))"
    "+0.12*sin(4*PI*t*220*pow(2\\,floor(mod(t*4\\,8))/12*2))"
    "+0.2*sin(2*PI*t*55*pow(2\\,floor(mod(t\\,4))/12*5)):s=16000:d=%d"
)


def run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)


def ffmpeg(args, out):
    run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + args +
        ["-ac", "1", "-ar", str(RATE), "-c:a", "pcm_s16le", "-f", "wav", out])


def source(expr, out):
    ffmpeg(["-f", "lavfi", "-i", expr], out)


def duration(path):
    return (os.path.getsize(path) - 44) / (2 * RATE)


def concat(parts, out, work):
    listing = os.path.join(work, "parts.txt")
    with open(listing, "w") as f:
        for part in parts:
            f.write("file '%s'\n" % part)
    ffmpeg(["-f", "concat", "-safe", "0", "-i", listing], out)


def recording(out, work):
    # The turns, spoken until the speech fills its share of the file.
    speech_share = TOTAL - MUSIC - PAUSES
    turns, spoken = [], 0.0
    while spoken < speech_share:
        i = len(turns)
        raw = os.path.join(work, "raw%d.wav" % i)
        run(["espeak-ng", "-v", VOICES[i % 2], "-w", raw, TURNS[i % len(TURNS)]])
        turn = os.path.join(work, "turn%d.wav" % i)
        ffmpeg(["-i", raw], turn)
        turns.append(turn)
        spoken += duration(turn)
    pause = os.path.join(work, "pause.wav")
    source("aevalsrc=0:s=16000:d=%.3f" % (PAUSES / (len(turns) + 1)), pause)
    music = os.path.join(work, "music.wav")
    source(MUSIC_EXPR % (MUSIC // 2), music)
    parts = [pause]
    for i, turn in enumerate(turns):
        parts += [turn, pause]
        if i in (len(turns) // 3, 2 * len(turns) // 3):
            parts += [music, pause]
    concat(parts, out, work)


def no_speech(out, work):
    parts = []
    for i, expr in enumerate(["aevalsrc=0:s=16000:d=150", "anoisesrc=c=pink:a=0.02:r=16000:d=150",
                              "anoisesrc=c=white:a=0.01:r=16000:d=150", MUSIC_EXPR % 150]):
        part = os.path.join(work, "part%d.wav" % i)
        source(expr, part)
        parts.append(part)
    concat(parts, out, work)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("recording", "no-speech"):
        sys.exit("usage: make_skip_inputs.py recording|no-speech OUTPUT")
    with tempfile.TemporaryDirectory() as work:
        partial = sys.argv[2] + ".partial.wav"
        (recording if sys.argv[1] == "recording" else no_speech)(partial, work)
        os.replace(partial, sys.argv[2])


if __name__ == "__main__":
    main()

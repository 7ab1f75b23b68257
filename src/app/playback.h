#pragma once
// Playing the shown file: from a paragraph's time, pause and on, skips, the speed, and what the
// window shows of it. The player itself is made the first time the user plays something, so a
// window that is never asked for sound never opens a sound device. GUI thread only.

#include "app/app.h"

#include <cstdint>
#include <optional>

namespace parlowen {

// How far Ctrl+J and Ctrl+L move the sound.
inline constexpr std::int64_t kSkipMs = 5000;

// Plays the shown file from `ms`.
void play_shown_file(App &app, std::int64_t ms);

// Pauses the shown file's sound, or plays it on; with nothing of it loaded, plays it from the
// current paragraph (the one Enter corrects), or from the start.
void toggle_playback(App &app);

// Moves the shown file's sound by `delta_ms`, or to `ms`; nothing when none of it is loaded.
void skip_playback(App &app, std::int64_t delta_ms);
void seek_playback(App &app, std::int64_t ms);

// The next of the speeds, after the last the first.
void next_playback_speed(App &app);

// Each frame, before the panels: a problem of the player goes to the notice line (or, for a file
// that cannot be decoded, to the toolbar), the sound stops when another file is shown, and frames
// come often enough while it plays for the position and the mark to move.
void poll_playback(App &app);

// What the toolbar shows of the shown file's sound.
struct PlaybackShown {
    bool loaded = false;  // the player holds this file
    bool playing = false; // and sound is going out
    std::int64_t position_ms = 0;
    std::optional<std::int64_t> duration_ms;
    float speed = 1.0f;
    bool unplayable = false; // its sound could not be decoded
};
PlaybackShown playback_of(const App &app, const Job &job);

// The paragraph of `job` whose stretch of the file (from its start to the next one's) is being
// heard, while the player holds the job's file (`sound`, its playback_of); nothing otherwise.
std::optional<std::size_t> heard_paragraph(const PlaybackShown &sound, const Job &job);

} // namespace parlowen

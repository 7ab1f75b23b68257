#pragma once
// Reading a playback reader in a test: its frames until there are enough or the sound ends. Link
// parlowen_platform. Include after gtest.

#include "platform/playback.h"
#include "sound_match.h"

#include <cstddef>
#include <variant>

namespace parlowen::test {

// Reads until at least `frames` frames have come, or the end (then `ended`, when given, is set);
// gives what came. A failed read fails the test and gives what came before it.
inline Frames read_frames(PlaybackReader &reader, std::size_t frames, bool *ended = nullptr) {
    Frames got{{}, playback_format(reader).channels};
    while (got.count() < frames) {
        auto status = read_playback(reader, got.samples);
        if (auto *failure = std::get_if<MediaError>(&status)) {
            ADD_FAILURE() << "read failed: " << failure->detail;
            break;
        }
        if (std::get<ReadStatus>(status) == ReadStatus::Ended) {
            if (ended)
                *ended = true;
            break;
        }
    }
    return got;
}

} // namespace parlowen::test

#pragma once
// Test helper: a file's sound read the way a transcription reads it, through the platform layer.
// The media services must already be started on the calling thread.

#include "platform/media.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

namespace parlowen::test {

struct DecodedMedia {
    std::optional<MediaError> error; // from opening, the output format or reading
    std::optional<double> duration;
    std::vector<float> samples; // its capacity as the reads left it
};

// Opens `path` and takes its duration; then, unless `probe_only`, asks for 16 kHz mono and reads
// until the end or the first error into a buffer given `room` first.
inline DecodedMedia decode_media(const std::filesystem::path &path, bool probe_only = false,
                                 std::size_t room = 0) {
    DecodedMedia result;
    auto opened = open_audio(path);
    if (auto *error = std::get_if<MediaError>(&opened)) {
        result.error = *error;
        return result;
    }
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    result.duration = media_duration(reader);
    if (probe_only || (result.error = request_pcm_output(reader)))
        return result;
    result.samples.reserve(room);
    std::atomic<bool> stop{false};
    for (;;) {
        auto status = read_samples(reader, result.samples, stop);
        if (auto *error = std::get_if<MediaError>(&status)) {
            result.error = *error;
            break;
        }
        if (std::get<ReadStatus>(status) != ReadStatus::More)
            break;
    }
    return result;
}

} // namespace parlowen::test

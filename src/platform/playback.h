#pragma once
// Decoding a file's sound for listening: its own channels as interleaved 32-bit float frames at
// the rate the sound device runs at, from any millisecond. Built on the media layer's playback
// output (platform/media.h); where the system's reader gives another rate than asked (Wine's),
// the frames are converted here, so that every system gives the same.
//
// Every function runs on its caller's thread, after start_media_services on that thread. A reader
// belongs to one thread at a time; it is separate from any reader of the same file that a
// transcription uses.

#include "platform/media.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace parlowen {

struct PlaybackReader;
struct PlaybackReaderDeleter {
    void operator()(PlaybackReader *reader) const;
};
using PlaybackReaderPtr = std::unique_ptr<PlaybackReader, PlaybackReaderDeleter>;

// Opens the file (only a regular file, as open_audio) and prepares its first audio stream for
// frames at `rate`; the next read starts at the beginning. A file without sound gives NoSound, one
// whose sound cannot be decoded Unreadable.
std::variant<PlaybackReaderPtr, MediaError> open_playback(const std::filesystem::path &path, int rate);

// The frames' channels (the stream's own, at most kMostPlaybackChannels) and rate (the one asked).
PlaybackFormat playback_format(const PlaybackReader &reader);

// The container's duration in milliseconds; absent when unknown or zero.
std::optional<std::int64_t> playback_duration_ms(const PlaybackReader &reader);

// Moves to `ms` (below 0: the start): the next read's first frame is the one at that time, give or
// take a frame of the system's decoder where the stream gives its times. The decoder starts a
// little before it, so that frames that depend on earlier ones come out whole, and what comes
// before it is decoded and dropped. A point beyond the end gives Ended at the next read.
std::optional<MediaError> seek_playback(PlaybackReader &reader, std::int64_t ms);

// Appends the next frames to `frames` and gives More, or Ended once every frame has been read.
// Damaged parts are stepped over; a stream of which nothing decodes gives Unreadable.
std::variant<ReadStatus, MediaError> read_playback(PlaybackReader &reader, std::vector<float> &frames);

} // namespace parlowen

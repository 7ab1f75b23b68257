#pragma once
// Decoding the sound of an audio or video file into 16 kHz mono 32-bit float samples, or, for
// listening, into the file's own channels at the sound device's rate.
//
// Calling order for a transcription: start_media_services, open_audio, media_duration,
// request_pcm_output, then read_samples until it gives Ended or Stopped. For a duration only:
// start_media_services, open_audio, media_duration, then drop the reader (nothing is decoded).
// For playback: open_audio, request_playback_output, then read_playback_frames and seek_media in
// any order (platform/playback.h builds the exact seek and the rate the device wants on these).
//
// Every function runs on its caller's thread; any number of threads may each use their own reader
// at the same time. A reader belongs to one thread at a time and keeps no state between files.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace parlowen {

// Why a file's sound cannot be had. The engine turns these into its JobError of the same names.
struct MediaError {
    enum class Kind {
        NoSound,    // the file has no audio stream
        Unreadable, // the file cannot be opened or probed, or its sound cannot be decoded or converted
        Other,      // anything else; `detail` holds the library's own description
    };
    Kind kind = Kind::Other;
    std::string detail;
    bool operator==(const MediaError &) const = default;
};

// An open file with its first audio stream selected and every other stream discarded.
struct MediaReader;
struct MediaReaderDeleter {
    void operator()(MediaReader *reader) const;
};
using MediaReaderPtr = std::unique_ptr<MediaReader, MediaReaderDeleter>;

// Samples per second and the room a transcription's sample buffer is given once: 630 seconds, so
// that ten-minute chunks plus one read fit without growing.
inline constexpr int kSampleRate = 16000;
inline constexpr std::size_t kSampleBufferRoom = 10'080'000;

// Prepares the media libraries for the calling thread. Nothing needs starting on Linux; the call
// stays so that the order of operations is the same on every system.
std::optional<MediaError> start_media_services();

// Opens the file and selects its first audio stream. Only the named file is ever read, and only
// when it is a regular file (a symbolic link to one is followed): anything else is Unreadable at
// once, without waiting (a FIFO would otherwise block the opening thread until a writer came).
std::variant<MediaReaderPtr, MediaError> open_audio(const std::filesystem::path &path);

// The container's duration in seconds; absent when unknown or zero. Never fails.
std::optional<double> media_duration(const MediaReader &reader);

// Prepares the decoder and the conversion to 16 kHz mono float. A stream with no decoder gives
// Unreadable.
std::optional<MediaError> request_pcm_output(MediaReader &reader);

// Closes the reader and gives the memory it used back to the system at once (the allocator would
// otherwise keep it for later allocations), the pages of decoder code it ran included, so that it
// does not add to a long computation's peak.
void release_media_reader(MediaReaderPtr &reader);

enum class ReadStatus { More, Ended, Stopped };

// One read: appends the next decoded samples to `buffer` and gives More, or Ended at the end of
// the stream, or Stopped (without reading) when `stop` is set. The buffer grows only when its
// spare room is too small for one read. Damaged packets and frames are stepped over, as players
// do; a stream of which not one frame decodes gives Unreadable at its end.
std::variant<ReadStatus, MediaError> read_samples(MediaReader &reader, std::vector<float> &buffer,
                                                  const std::atomic<bool> &stop);

// --- playback -------------------------------------------------------------------------------

// Interleaved 32-bit float frames of `channels` channels at `sample_rate` frames per second.
struct PlaybackFormat {
    int channels = 0;
    int sample_rate = 0;
    bool operator==(const PlaybackFormat &) const = default;
};

// The most channels playback gives; a stream with more is mixed down to stereo.
inline constexpr int kMostPlaybackChannels = 8;

// Prepares the decoder for listening, in place of request_pcm_output: the stream's own channels
// as interleaved floats at `rate`, or at the stream's own rate where the system's reader does not
// convert rates (Wine's). Gives the format every read will have. A stream with no decoder, or
// whose sound the system cannot give as floats, gives Unreadable.
std::variant<PlaybackFormat, MediaError> request_playback_output(MediaReader &reader, int rate);

// Moves the reader to a point at or shortly before `ms` (a key frame, or where the container's
// index or a CBR stream's size places it), without decoding; the next read goes on from there.
// Only after request_playback_output.
std::optional<MediaError> seek_media(MediaReader &reader, std::int64_t ms);

// One read for listening: appends the next decoded frames to `frames` (whole frames in the format
// request_playback_output gave) and gives More, or Ended at the end of the stream. `first_us`
// becomes the time in the file, in microseconds from the start of its sound, of the first frame
// appended, or stays empty when the stream does not say. Damage is stepped over as read_samples
// steps over it.
std::variant<ReadStatus, MediaError> read_playback_frames(MediaReader &reader, std::vector<float> &frames,
                                                          std::optional<std::int64_t> &first_us);

} // namespace parlowen

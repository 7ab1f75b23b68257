#pragma once
// Decoding the sound of an audio or video file into 16 kHz mono 32-bit float samples.
//
// Calling order for a transcription: start_media_services, open_audio, media_duration,
// request_pcm_output, then read_samples until it gives Ended or Stopped. For a duration only:
// start_media_services, open_audio, media_duration, then drop the reader (nothing is decoded).
//
// Every function runs on its caller's thread; any number of threads may each use their own reader
// at the same time. A reader belongs to one thread at a time and keeps no state between files.

#include <atomic>
#include <cstddef>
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

} // namespace parlowen

// The playback reader over the media layer, the same on every system: the exact seek (decode from
// a little before the point and drop up to it) and, where the system's reader keeps the stream's
// own rate, the conversion to the rate asked with SDL's audio stream.

#include "platform/playback.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace parlowen {

namespace {

struct AudioStreamDeleter {
    void operator()(SDL_AudioStream *stream) const { SDL_FreeAudioStream(stream); }
};

// How far before the point a seek starts decoding: an MP3 frame needs the bits of the frames before
// it, and a demuxer that places a seek by the file's size lands within a frame or two of it.
constexpr std::int64_t kSeekLeadMs = 200;

} // namespace

struct PlaybackReader {
    MediaReaderPtr media;
    PlaybackFormat decoded;                                         // what the media layer gives
    int rate = 0;                                                   // what the reads give
    std::unique_ptr<SDL_AudioStream, AudioStreamDeleter> converter; // when the two rates differ
    std::optional<double> duration;
    // After a seek, the frames before this time (in microseconds) are dropped.
    std::optional<std::int64_t> drop_until_us;
    // The time of the next frame from the media layer, for streams that do not give their own.
    std::int64_t next_us = 0;
    bool media_ended = false; // and the converter has been told so
    std::vector<float> decoded_frames;
};

void PlaybackReaderDeleter::operator()(PlaybackReader *reader) const {
    delete reader;
}

std::variant<PlaybackReaderPtr, MediaError> open_playback(const std::filesystem::path &path, int rate) {
    auto opened = open_audio(path);
    if (auto *failure = std::get_if<MediaError>(&opened))
        return *failure;
    PlaybackReaderPtr reader(new PlaybackReader);
    reader->media = std::move(std::get<MediaReaderPtr>(opened));
    reader->rate = rate;
    reader->duration = media_duration(*reader->media);
    auto format = request_playback_output(*reader->media, rate);
    if (auto *failure = std::get_if<MediaError>(&format))
        return *failure;
    reader->decoded = std::get<PlaybackFormat>(format);
    if (reader->decoded.sample_rate != rate) {
        reader->converter.reset(SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(reader->decoded.channels),
                                                   reader->decoded.sample_rate, AUDIO_F32SYS,
                                                   static_cast<Uint8>(reader->decoded.channels), rate));
        if (!reader->converter)
            return MediaError{MediaError::Kind::Unreadable, SDL_GetError()};
    }
    return reader;
}

PlaybackFormat playback_format(const PlaybackReader &reader) {
    return {reader.decoded.channels, reader.rate};
}

std::optional<std::int64_t> playback_duration_ms(const PlaybackReader &reader) {
    if (!reader.duration)
        return std::nullopt;
    return static_cast<std::int64_t>(std::llround(*reader.duration * 1000.0));
}

std::optional<MediaError> seek_playback(PlaybackReader &reader, std::int64_t ms) {
    ms = std::max<std::int64_t>(ms, 0);
    const std::int64_t from = std::max<std::int64_t>(ms - kSeekLeadMs, 0);
    if (auto failure = seek_media(*reader.media, from))
        return failure;
    reader.drop_until_us = ms * 1000;
    reader.next_us = from * 1000;
    reader.media_ended = false;
    if (reader.converter)
        SDL_AudioStreamClear(reader.converter.get());
    return std::nullopt;
}

namespace {

// Takes what the converter has ready; true when that was anything.
bool take_converted(PlaybackReader &reader, std::vector<float> &frames) {
    const int frame_bytes = reader.decoded.channels * static_cast<int>(sizeof(float));
    const int ready = SDL_AudioStreamAvailable(reader.converter.get()) / frame_bytes * frame_bytes;
    if (ready <= 0)
        return false;
    const std::size_t old_size = frames.size();
    frames.resize(old_size + static_cast<std::size_t>(ready) / sizeof(float));
    const int got = SDL_AudioStreamGet(reader.converter.get(), frames.data() + old_size, ready);
    frames.resize(old_size + static_cast<std::size_t>(std::max(got, 0)) / sizeof(float));
    return got > 0;
}

// Drops the decoded frames that lie before the seek's point; the block starts at `start_us`.
void drop_before_point(PlaybackReader &reader, std::int64_t start_us) {
    if (!reader.drop_until_us)
        return;
    const auto channels = static_cast<std::size_t>(reader.decoded.channels);
    const std::size_t count = reader.decoded_frames.size() / channels;
    // Rounded: times in whole microseconds fall a fraction of a frame either side of a frame.
    const std::int64_t before_us = *reader.drop_until_us - start_us;
    const std::int64_t early =
        before_us > 0 ? (before_us * reader.decoded.sample_rate + 500'000) / 1'000'000 : 0;
    const auto drop =
        static_cast<std::size_t>(std::clamp<std::int64_t>(early, 0, static_cast<std::int64_t>(count)));
    if (drop < count)
        reader.drop_until_us.reset(); // the point is in this block: every later frame is heard
    reader.decoded_frames.erase(reader.decoded_frames.begin(),
                                reader.decoded_frames.begin() + static_cast<std::ptrdiff_t>(drop * channels));
}

} // namespace

std::variant<ReadStatus, MediaError> read_playback(PlaybackReader &reader, std::vector<float> &frames) {
    for (;;) {
        if (reader.converter && take_converted(reader, frames))
            return ReadStatus::More;
        if (reader.media_ended)
            return ReadStatus::Ended;

        reader.decoded_frames.clear();
        std::optional<std::int64_t> first_us;
        auto status = read_playback_frames(*reader.media, reader.decoded_frames, first_us);
        if (auto *failure = std::get_if<MediaError>(&status))
            return *failure;
        if (std::get<ReadStatus>(status) != ReadStatus::More) {
            reader.media_ended = true;
            if (reader.converter && SDL_AudioStreamFlush(reader.converter.get()) != 0)
                return MediaError{MediaError::Kind::Other, SDL_GetError()};
            continue;
        }
        const std::int64_t start_us = first_us.value_or(reader.next_us);
        const auto count = static_cast<std::int64_t>(reader.decoded_frames.size()) / reader.decoded.channels;
        reader.next_us = start_us + count * 1'000'000 / reader.decoded.sample_rate;
        drop_before_point(reader, start_us);
        if (reader.decoded_frames.empty())
            continue;
        if (!reader.converter) {
            frames.insert(frames.end(), reader.decoded_frames.begin(), reader.decoded_frames.end());
            return ReadStatus::More;
        }
        if (SDL_AudioStreamPut(reader.converter.get(), reader.decoded_frames.data(),
                               static_cast<int>(reader.decoded_frames.size() * sizeof(float))) != 0)
            return MediaError{MediaError::Kind::Other, SDL_GetError()};
    }
}

} // namespace parlowen

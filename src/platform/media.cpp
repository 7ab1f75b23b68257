// Decoding over FFmpeg: libavformat demuxes, libavcodec decodes, libswresample converts to
// 16 kHz mono float, or for playback to the stream's channels at the device's rate. Sections:
// resources, error texts, opening, output format, reading, playback.

#include "platform/media.h"
#include "platform/media_samples.h"

#include "platform/code_pages.h"
#include "platform/regular_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace parlowen {

// --- resources ------------------------------------------------------------------------------

namespace {

struct FormatContextDeleter {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct SwrContextDeleter {
    void operator()(SwrContext *context) const { swr_free(&context); }
};
// A context made by avio_alloc_context, whose buffer is ours to free (FFmpeg may have replaced it).
struct IoContextDeleter {
    void operator()(AVIOContext *context) const {
        if (context)
            av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

// The input format the resampler was set up for; a change mid-stream sets it up again.
struct InputFormat {
    int sample_rate = 0;
    int sample_format = -1;
    AVChannelLayout layout{};
};

bool same_input(const InputFormat &a, const AVFrame &frame) {
    return a.sample_rate == frame.sample_rate && a.sample_format == frame.format &&
           av_channel_layout_compare(&a.layout, &frame.ch_layout) == 0;
}

} // namespace

struct MediaReader {
    // Declared first so that they go last: the demuxer reads through `io`, which reads `file`.
    RegularFile file;
    std::unique_ptr<AVIOContext, IoContextDeleter> io;
    std::unique_ptr<AVFormatContext, FormatContextDeleter> format;
    int stream_index = -1;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder;
    std::unique_ptr<SwrContext, SwrContextDeleter> resampler;
    InputFormat resampler_input;
    // What the resampler converts to: 16 kHz mono for a transcription, playback's own format.
    int output_rate = kSampleRate;
    AVChannelLayout output_layout = AV_CHANNEL_LAYOUT_MONO;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    bool demuxer_ended = false; // the decoder has been sent its end-of-stream packet
    bool decoder_ended = false; // every frame has come out; only the resampler's tail remains
    bool ended = false;
    bool decoded_any = false;  // at least one frame came out of the decoder
    bool damage_seen = false;  // a packet or frame was skipped as damaged
    int failures_in_a_row = 0; // errors without a packet read or a frame decoded in between
    int io_error = 0;          // the errno of a failed read of the file, if any

    // `frame` holds decoded samples not yet converted, from `frame_offset` on.
    bool frame_pending = false;
    int frame_offset = 0;
    // Playback: where a read puts the time of its first frame (null for a transcription).
    std::optional<std::int64_t> *first_us = nullptr;

    ~MediaReader() {
        av_channel_layout_uninit(&resampler_input.layout);
        av_channel_layout_uninit(&output_layout);
    }
};

void MediaReaderDeleter::operator()(MediaReader *reader) const {
    delete reader;
}

void release_media_reader(MediaReaderPtr &reader) {
    reader.reset();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    release_program_code_pages();
}

// --- error texts ----------------------------------------------------------------------------

namespace {

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        return "Error code " + std::to_string(code);
    std::string result = text;
    while (!result.empty() && std::isspace(static_cast<unsigned char>(result.back())))
        result.pop_back();
    return result;
}

MediaError other(int code) {
    return {MediaError::Kind::Other, error_text(code)};
}

// FFmpeg's messages are not for the user and the program keeps no log: they are dropped here
// rather than written to the terminal. Failures reach the user through the error codes instead.
void drop_log_message(void *, int, const char *, va_list) {}

void install_log_callback() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(drop_log_message); });
}

} // namespace

std::optional<MediaError> start_media_services() {
    install_log_callback();
    return std::nullopt;
}

// --- opening --------------------------------------------------------------------------------

namespace {

int first_audio_stream(const AVFormatContext &format) {
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return static_cast<int>(i);
    return -1;
}

// Whether the container names any stream it can tell the kind of. A file that shows none (an
// index cut short before its tracks are described, say) may well hold sound: it is unreadable,
// not silent, and only a file with, for example, a picture and no sound has no sound.
bool has_known_stream(const AVFormatContext &format) {
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (format.streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE)
            return true;
    return false;
}

constexpr int kIoBufferSize = 32 * 1024;

int read_file(void *opaque, std::uint8_t *into, int size) {
    auto &reader = *static_cast<MediaReader *>(opaque);
    for (;;) {
        const ssize_t got =
            ::read(static_cast<int>(reader.file.handle.get()), into, static_cast<std::size_t>(size));
        if (got > 0)
            return static_cast<int>(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR) {
            reader.io_error = errno;
            return AVERROR(errno);
        }
    }
}

std::int64_t seek_file(void *opaque, std::int64_t offset, int whence) {
    auto &reader = *static_cast<MediaReader *>(opaque);
    if (whence & AVSEEK_SIZE)
        return static_cast<std::int64_t>(reader.file.length);
    const off_t at = ::lseek(static_cast<int>(reader.file.handle.get()), static_cast<off_t>(offset),
                             whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

int refuse_nested_open(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) {
    return AVERROR(EPERM);
}

// Every stream but `keep` is discarded, so that the demuxer drops their packets unread and no
// video is ever decoded.
void discard_other_streams(AVFormatContext &format, int keep) {
    for (unsigned i = 0; i < format.nb_streams; ++i)
        format.streams[i]->discard = static_cast<int>(i) == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

} // namespace

std::variant<MediaReaderPtr, MediaError> open_audio(const std::filesystem::path &path) {
    install_log_callback();
    const MediaError unreadable{MediaError::Kind::Unreadable, {}};
    MediaReaderPtr reader(new MediaReader);
    // The file is opened here, not by FFmpeg: only a regular file is read, whatever its name says
    // (a colon is just a character, "pipe:" or "http:" are not protocols), and a FIFO or a device
    // fails at once instead of blocking.
    auto file = open_regular_file(path);
    if (!file)
        return unreadable;
    reader->file = std::move(*file);

    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    if (!buffer)
        return other(AVERROR(ENOMEM));
    reader->io.reset(
        avio_alloc_context(buffer, kIoBufferSize, 0, reader.get(), read_file, nullptr, seek_file));
    if (!reader->io) {
        av_free(buffer);
        return other(AVERROR(ENOMEM));
    }

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return other(AVERROR(ENOMEM));
    raw->pb = reader->io.get();
    // No demuxer may open anything beyond this file: a playlist, a concatenation list or a
    // reference to another file fails instead. The callback refuses what goes through the
    // context's own opener; the empty protocol list refuses what a demuxer opens with contexts
    // of its own (they inherit the list, not the callback).
    raw->io_open = refuse_nested_open;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "", 0);
    // The name only helps the probe that recognises formats by extension.
    std::error_code ec;
    const std::string name = "file:" + std::filesystem::absolute(path, ec).string();
    const int code = avformat_open_input(&raw, name.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (code < 0)
        return unreadable; // avformat_open_input has freed the context
    reader->format.reset(raw);

    // Containers with a header already list their streams: the others are discarded before the
    // probe reads anything. Headerless ones (MPEG-TS) find theirs while probing.
    if (int audio = first_audio_stream(*reader->format); audio >= 0)
        discard_other_streams(*reader->format, audio);
    if (avformat_find_stream_info(reader->format.get(), nullptr) < 0)
        return unreadable;

    reader->stream_index = first_audio_stream(*reader->format);
    if (reader->stream_index < 0)
        return has_known_stream(*reader->format) ? MediaError{MediaError::Kind::NoSound, {}} : unreadable;
    discard_other_streams(*reader->format, reader->stream_index);
    return reader;
}

std::optional<double> media_duration(const MediaReader &reader) {
    const std::int64_t duration = reader.format->duration;
    if (duration == AV_NOPTS_VALUE || duration <= 0)
        return std::nullopt;
    return static_cast<double>(duration) / AV_TIME_BASE;
}

// --- output format --------------------------------------------------------------------------

namespace {

// (Re)creates the resampler from the frame's own format: decoders may only learn the channel
// layout or sample rate from the first frame, and some streams change it midway.
std::optional<MediaError> prepare_resampler(MediaReader &reader, const AVFrame &frame) {
    if (reader.resampler && same_input(reader.resampler_input, frame))
        return std::nullopt;
    AVChannelLayout input{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels == 0)
        av_channel_layout_default(&input, std::max(frame.ch_layout.nb_channels, 1));
    else if (int code = av_channel_layout_copy(&input, &frame.ch_layout); code < 0)
        return other(code);
    SwrContext *raw = nullptr;
    int code = swr_alloc_set_opts2(&raw, &reader.output_layout, AV_SAMPLE_FMT_FLT, reader.output_rate, &input,
                                   static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    std::unique_ptr<SwrContext, SwrContextDeleter> resampler(raw);
    if (code >= 0)
        code = swr_init(resampler.get());
    if (code < 0) {
        av_channel_layout_uninit(&input);
        return MediaError{MediaError::Kind::Unreadable, {}};
    }
    av_channel_layout_uninit(&input);
    // The frame's own layout is kept for the comparison, not the default put in for an
    // unspecified one: else every frame of such a stream (most WAV files) would set the resampler
    // up afresh and lose its tail.
    AVChannelLayout seen{};
    if (int copied = av_channel_layout_copy(&seen, &frame.ch_layout); copied < 0)
        return other(copied);
    // The tail of the old resampler is lost on a format change; a few milliseconds at most.
    reader.resampler = std::move(resampler);
    av_channel_layout_uninit(&reader.resampler_input.layout);
    reader.resampler_input = {frame.sample_rate, frame.format, seen};
    return std::nullopt;
}

// (Re)creates the decoder from the stream's parameters, which is also how a decoder whose state
// damaged data has corrupted gets its first state back.
std::optional<MediaError> open_decoder(MediaReader &reader) {
    const AVCodecParameters *parameters = reader.format->streams[reader.stream_index]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return MediaError{MediaError::Kind::Unreadable, {}};
    reader.decoder.reset(avcodec_alloc_context3(codec));
    if (!reader.decoder)
        return other(AVERROR(ENOMEM));
    if (int code = avcodec_parameters_to_context(reader.decoder.get(), parameters); code < 0)
        return other(code);
    reader.decoder->pkt_timebase = reader.format->streams[reader.stream_index]->time_base;
    if (avcodec_open2(reader.decoder.get(), codec, nullptr) < 0)
        return MediaError{MediaError::Kind::Unreadable, {}};
    return std::nullopt;
}

} // namespace

std::optional<MediaError> request_pcm_output(MediaReader &reader) {
    reader.frame.reset(av_frame_alloc());
    reader.packet.reset(av_packet_alloc());
    if (!reader.frame || !reader.packet)
        return other(AVERROR(ENOMEM));
    if (auto failure = open_decoder(reader))
        return failure;

    // When the stream states its format, prove now that it converts, as the decoder would be
    // refused on other systems; otherwise the first frame decides.
    if (reader.decoder->sample_rate > 0 && reader.decoder->ch_layout.nb_channels > 0 &&
        reader.decoder->sample_fmt != AV_SAMPLE_FMT_NONE) {
        reader.frame->sample_rate = reader.decoder->sample_rate;
        reader.frame->format = reader.decoder->sample_fmt;
        av_channel_layout_copy(&reader.frame->ch_layout, &reader.decoder->ch_layout);
        auto failure = prepare_resampler(reader, *reader.frame);
        av_frame_unref(reader.frame.get());
        if (failure)
            return failure;
    }
    return std::nullopt;
}

// --- reading --------------------------------------------------------------------------------

namespace {

// The most seconds of sound one read appends, give or take the resampler's delay: for a
// transcription, well inside the room the sample buffer keeps beyond a ten-minute chunk, however
// far a stream's rate is from 16 kHz (a file that says 1 Hz would otherwise turn one packet into
// hours of samples at once).
constexpr std::int64_t kMostSecondsPerRead = 10;

// Converts `count` samples from `in` (or, when null, the resampler's buffered tail) straight into
// the buffer's end: one copy per read. Gives the number of frames appended (one sample each in
// mono).
std::variant<int, MediaError> convert_into(MediaReader &reader, std::vector<float> &buffer,
                                           const std::uint8_t **in, int count) {
    const int room = swr_get_out_samples(reader.resampler.get(), count);
    if (room < 0)
        return other(room);
    const auto channels = static_cast<std::size_t>(reader.output_layout.nb_channels);
    const std::size_t old_size = buffer.size();
    auto *out =
        reinterpret_cast<std::uint8_t *>(append_samples(buffer, static_cast<std::size_t>(room) * channels));
    const int got = swr_convert(reader.resampler.get(), &out, room, in, count);
    buffer.resize(old_size + static_cast<std::size_t>(std::max(got, 0)) * channels);
    if (got < 0)
        return other(got);
    return got;
}

// Playback: the time of the next frame the resampler gives, from the frame's own time less what
// the resampler still holds; nothing when the stream gave the frame no time.
void note_first_time(MediaReader &reader, const AVFrame &frame) {
    if (!reader.first_us || frame.best_effort_timestamp == AV_NOPTS_VALUE || frame.sample_rate <= 0)
        return;
    const AVStream &stream = *reader.format->streams[reader.stream_index];
    std::int64_t at = av_rescale_q(frame.best_effort_timestamp, stream.time_base, AVRational{1, 1'000'000});
    if (stream.start_time != AV_NOPTS_VALUE)
        at -= av_rescale_q(stream.start_time, stream.time_base, AVRational{1, 1'000'000});
    at += av_rescale(reader.frame_offset, 1'000'000, frame.sample_rate);
    at -= swr_get_delay(reader.resampler.get(), 1'000'000);
    *reader.first_us = at;
}

// Converts the next part of the pending frame, as much of it as gives at most about
// kMostSecondsPerRead of it, and lets the frame go once all of it is converted.
std::variant<int, MediaError> convert_pending(MediaReader &reader, std::vector<float> &buffer) {
    AVFrame &frame = *reader.frame;
    const int left = frame.nb_samples - reader.frame_offset;
    const std::int64_t fits = std::max<std::int64_t>(1, kMostSecondsPerRead * std::max(frame.sample_rate, 1));
    const int count = static_cast<int>(std::min<std::int64_t>(left, fits));
    note_first_time(reader, frame);

    // Where the part begins in each plane: one plane per channel, or one for all of them.
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = std::max(frame.ch_layout.nb_channels, 1);
    const bool planar = av_sample_fmt_is_planar(format);
    const std::size_t step =
        static_cast<std::size_t>(av_get_bytes_per_sample(format)) * (planar ? 1 : channels);
    std::vector<const std::uint8_t *> planes(planar ? channels : 1);
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = frame.extended_data[i] + step * static_cast<std::size_t>(reader.frame_offset);

    auto got = convert_into(reader, buffer, planes.data(), count);
    reader.frame_offset += count;
    if (reader.frame_offset >= frame.nb_samples || std::holds_alternative<MediaError>(got)) {
        av_frame_unref(&frame);
        reader.frame_pending = false;
    }
    return got;
}

// Errors in a row, with no packet read and no frame decoded in between, after which a decoder or
// demuxer is taken to be stuck rather than stepping over damage.
constexpr int kMostFailuresInARow = 1000;

// Ends a stream that cannot go on where it is: as an ordinary end when some sound was decoded, so
// that what was heard is kept, and as Unreadable when none was.
void end_early(MediaReader &reader) {
    reader.damage_seen = true;
    reader.decoder_ended = true;
}

// A decoder's error for a packet or a frame. Players step over damaged data whatever the decoder
// calls it (the AAC decoder, for one, reports some damage as EPERM), and so does this reader;
// only a want of memory is not damage.
std::optional<MediaError> skip_damage(MediaReader &reader, int code) {
    if (code == AVERROR(ENOMEM))
        return other(code);
    reader.damage_seen = true;
    if (++reader.failures_in_a_row >= kMostFailuresInARow)
        end_early(reader);
    return std::nullopt;
}

// A demuxer's error. Damaged container data is stepped over, since the demuxer finds the next
// packet on the following read; a failure to read the file itself is reported with the system's
// text; any other complaint about the container ends the stream where it is, as players do.
std::optional<MediaError> end_at_demuxer_error(MediaReader &reader, int code) {
    if (reader.io_error != 0)
        return other(AVERROR(reader.io_error));
    if (code == AVERROR(ENOMEM))
        return other(code);
    if (code == AVERROR_INVALIDDATA) {
        reader.damage_seen = true;
        if (++reader.failures_in_a_row < kMostFailuresInARow)
            return std::nullopt;
    }
    end_early(reader);
    return std::nullopt;
}

} // namespace

std::variant<ReadStatus, MediaError> read_samples(MediaReader &reader, std::vector<float> &buffer,
                                                  const std::atomic<bool> &stop) {
    for (;;) {
        if (stop.load())
            return ReadStatus::Stopped;
        if (reader.ended)
            return ReadStatus::Ended;

        if (reader.frame_pending) {
            auto got = convert_pending(reader, buffer);
            if (auto *error = std::get_if<MediaError>(&got))
                return *error;
            if (std::get<int>(got) > 0)
                return ReadStatus::More;
            continue; // a gap (the resampler's delay): read on
        }

        if (reader.decoder_ended) {
            // Data was there but not one frame of it decoded: the sound cannot be read at all.
            if (!reader.decoded_any && reader.damage_seen)
                return MediaError{MediaError::Kind::Unreadable, {}};
            // Drain what the resampler still holds, then the stream is over.
            reader.ended = true;
            if (!reader.resampler)
                continue;
            auto got = convert_into(reader, buffer, nullptr, 0);
            if (auto *failure = std::get_if<MediaError>(&got))
                return *failure;
            if (std::get<int>(got) > 0)
                return ReadStatus::More;
            continue;
        }

        int code = avcodec_receive_frame(reader.decoder.get(), reader.frame.get());
        if (code >= 0) {
            // A damaged frame can also come out "decoded" in a format that cannot be converted (no
            // channels, no rate): it is skipped like any other, and the resampler stays as it was.
            if (prepare_resampler(reader, *reader.frame)) {
                av_frame_unref(reader.frame.get());
                if (auto failure = skip_damage(reader, AVERROR_INVALIDDATA))
                    return *failure;
                // Such a frame usually carried a configuration that the decoder now keeps (the
                // AAC decoder takes one from a program config element, say 41 channels), so that
                // every good frame after it would come out the same: the decoder starts afresh.
                if (auto failure = open_decoder(reader))
                    return *failure;
                if (reader.demuxer_ended) // the new decoder still has to be told that no more comes
                    avcodec_send_packet(reader.decoder.get(), nullptr);
                continue;
            }
            reader.decoded_any = true;
            reader.failures_in_a_row = 0;
            reader.frame_pending = true; // converted from the top of the loop, in parts if it is long
            reader.frame_offset = 0;
            continue;
        }
        if (code == AVERROR_EOF) {
            reader.decoder_ended = true;
            continue;
        }
        if (code != AVERROR(EAGAIN)) {
            if (auto failure = skip_damage(reader, code))
                return *failure;
            continue;
        }

        if (reader.demuxer_ended)
            return other(AVERROR_BUG); // the decoder wants input after its end; never expected
        code = av_read_frame(reader.format.get(), reader.packet.get());
        if (code == AVERROR_EOF) {
            reader.demuxer_ended = true;
            code = avcodec_send_packet(reader.decoder.get(), nullptr);
            if (code < 0 && code != AVERROR_EOF)
                return other(code);
            continue;
        }
        if (code < 0) {
            if (auto failure = end_at_demuxer_error(reader, code))
                return *failure;
            continue;
        }
        reader.failures_in_a_row = 0;
        if (reader.packet->stream_index == reader.stream_index) {
            code = avcodec_send_packet(reader.decoder.get(), reader.packet.get());
            if (code < 0 && code != AVERROR(EAGAIN)) {
                if (auto failure = skip_damage(reader, code)) {
                    av_packet_unref(reader.packet.get());
                    return *failure;
                }
            }
        }
        av_packet_unref(reader.packet.get());
    }
}

// --- playback -------------------------------------------------------------------------------

std::variant<PlaybackFormat, MediaError> request_playback_output(MediaReader &reader, int rate) {
    if (rate <= 0)
        return MediaError{MediaError::Kind::Other, "No sample rate was given."};
    const AVCodecParameters &parameters = *reader.format->streams[reader.stream_index]->codecpar;
    // The stream's own layout, in the standard order of its channel count: the resampler puts any
    // order the file has into that. Streams that do not say take stereo, and so do those with more
    // channels than playback gives.
    int channels = parameters.ch_layout.nb_channels;
    if (channels <= 0 || channels > kMostPlaybackChannels)
        channels = 2;
    av_channel_layout_uninit(&reader.output_layout);
    av_channel_layout_default(&reader.output_layout, channels);
    reader.output_rate = rate;
    if (auto failure = request_pcm_output(reader))
        return *failure;
    // Fast seeking places an MP3 without a table of contents by its size, which is exact for a
    // constant bit rate; without it the demuxer would read every packet up to the point.
    reader.format->flags |= AVFMT_FLAG_FAST_SEEK;
    return PlaybackFormat{channels, rate};
}

std::optional<MediaError> seek_media(MediaReader &reader, std::int64_t ms) {
    const AVStream &stream = *reader.format->streams[reader.stream_index];
    std::int64_t at = av_rescale_q(std::max<std::int64_t>(ms, 0), AVRational{1, 1000}, stream.time_base);
    if (stream.start_time != AV_NOPTS_VALUE)
        at += stream.start_time;
    const int code = av_seek_frame(reader.format.get(), reader.stream_index, at, AVSEEK_FLAG_BACKWARD);
    if (code < 0 && reader.io_error != 0)
        return other(AVERROR(reader.io_error));
    if (code < 0)
        return other(code);
    // Nothing decoded before the seek comes out after it.
    avcodec_flush_buffers(reader.decoder.get());
    av_frame_unref(reader.frame.get());
    reader.resampler.reset();
    reader.frame_pending = false;
    reader.frame_offset = 0;
    reader.demuxer_ended = reader.decoder_ended = reader.ended = false;
    reader.failures_in_a_row = 0;
    return std::nullopt;
}

std::variant<ReadStatus, MediaError> read_playback_frames(MediaReader &reader, std::vector<float> &frames,
                                                          std::optional<std::int64_t> &first_us) {
    static const std::atomic<bool> never{false};
    first_us.reset();
    reader.first_us = &first_us;
    auto status = read_samples(reader, frames, never);
    reader.first_us = nullptr;
    return status;
}

} // namespace parlowen

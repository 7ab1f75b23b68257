// Decoding over FFmpeg: libavformat demuxes, libavcodec decodes, libswresample converts to
// 16 kHz mono float. Sections: resources, error texts, opening, output format, reading.

#include "platform/media.h"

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
#include <cstring>
#include <mutex>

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
    std::unique_ptr<AVFormatContext, FormatContextDeleter> format;
    int stream_index = -1;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder;
    std::unique_ptr<SwrContext, SwrContextDeleter> resampler;
    InputFormat resampler_input;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    bool demuxer_ended = false; // the decoder has been sent its end-of-stream packet
    bool decoder_ended = false; // every frame has come out; only the resampler's tail remains
    bool ended = false;

    ~MediaReader() { av_channel_layout_uninit(&resampler_input.layout); }
};

void MediaReaderDeleter::operator()(MediaReader *reader) const {
    delete reader;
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

// Every stream but `keep` is discarded, so that the demuxer drops their packets unread and no
// video is ever decoded.
void discard_other_streams(AVFormatContext &format, int keep) {
    for (unsigned i = 0; i < format.nb_streams; ++i)
        format.streams[i]->discard = static_cast<int>(i) == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

} // namespace

std::variant<MediaReaderPtr, MediaError> open_audio(const std::filesystem::path &path) {
    install_log_callback();
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return MediaError{MediaError::Kind::Unreadable, {}};
    MediaReaderPtr reader(new MediaReader);
    reader->format.reset(raw);

    // Containers with a header already list their streams: the others are discarded before the
    // probe reads anything. Headerless ones (MPEG-TS) find theirs while probing.
    if (int audio = first_audio_stream(*reader->format); audio >= 0)
        discard_other_streams(*reader->format, audio);
    if (avformat_find_stream_info(reader->format.get(), nullptr) < 0)
        return MediaError{MediaError::Kind::Unreadable, {}};

    reader->stream_index = first_audio_stream(*reader->format);
    if (reader->stream_index < 0)
        return MediaError{MediaError::Kind::NoSound, {}};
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
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout input{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels == 0)
        av_channel_layout_default(&input, std::max(frame.ch_layout.nb_channels, 1));
    else if (int code = av_channel_layout_copy(&input, &frame.ch_layout); code < 0)
        return other(code);
    SwrContext *raw = nullptr;
    int code = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, kSampleRate, &input,
                                   static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    std::unique_ptr<SwrContext, SwrContextDeleter> resampler(raw);
    if (code >= 0)
        code = swr_init(resampler.get());
    if (code < 0) {
        av_channel_layout_uninit(&input);
        return MediaError{MediaError::Kind::Unreadable, {}};
    }
    // The tail of the old resampler is lost on a format change; a few milliseconds at most.
    reader.resampler = std::move(resampler);
    av_channel_layout_uninit(&reader.resampler_input.layout);
    reader.resampler_input = {frame.sample_rate, frame.format, input};
    return std::nullopt;
}

} // namespace

std::optional<MediaError> request_pcm_output(MediaReader &reader) {
    const AVCodecParameters *parameters = reader.format->streams[reader.stream_index]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return MediaError{MediaError::Kind::Unreadable, {}};
    reader.decoder.reset(avcodec_alloc_context3(codec));
    reader.frame.reset(av_frame_alloc());
    reader.packet.reset(av_packet_alloc());
    if (!reader.decoder || !reader.frame || !reader.packet)
        return other(AVERROR(ENOMEM));
    if (int code = avcodec_parameters_to_context(reader.decoder.get(), parameters); code < 0)
        return other(code);
    reader.decoder->pkt_timebase = reader.format->streams[reader.stream_index]->time_base;
    if (avcodec_open2(reader.decoder.get(), codec, nullptr) < 0)
        return MediaError{MediaError::Kind::Unreadable, {}};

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

// Converts `frame` (or, when null, the resampler's buffered tail) straight into the buffer's end:
// one copy per read. Gives the number of samples appended.
std::variant<int, MediaError> convert_into(MediaReader &reader, std::vector<float> &buffer,
                                           const AVFrame *frame) {
    const int in_count = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(reader.resampler.get(), in_count);
    if (room < 0)
        return other(room);
    const std::size_t old_size = buffer.size();
    if (buffer.capacity() - old_size < static_cast<std::size_t>(room))
        buffer.reserve(std::max(buffer.capacity() * 2, old_size + room));
    buffer.resize(old_size + room);
    auto *out = reinterpret_cast<std::uint8_t *>(buffer.data() + old_size);
    const int got =
        swr_convert(reader.resampler.get(), &out, room,
                    frame ? const_cast<const std::uint8_t **>(frame->extended_data) : nullptr, in_count);
    buffer.resize(old_size + std::max(got, 0));
    if (got < 0)
        return other(got);
    return got;
}

} // namespace

std::variant<ReadStatus, MediaError> read_samples(MediaReader &reader, std::vector<float> &buffer,
                                                  const std::atomic<bool> &stop) {
    for (;;) {
        if (stop.load())
            return ReadStatus::Stopped;
        if (reader.ended)
            return ReadStatus::Ended;

        if (reader.decoder_ended) {
            // Drain what the resampler still holds, then the stream is over.
            reader.ended = true;
            if (!reader.resampler)
                continue;
            auto got = convert_into(reader, buffer, nullptr);
            if (auto *failure = std::get_if<MediaError>(&got))
                return *failure;
            if (std::get<int>(got) > 0)
                return ReadStatus::More;
            continue;
        }

        int code = avcodec_receive_frame(reader.decoder.get(), reader.frame.get());
        if (code >= 0) {
            auto failure = prepare_resampler(reader, *reader.frame);
            std::variant<int, MediaError> got = 0;
            if (!failure)
                got = convert_into(reader, buffer, reader.frame.get());
            av_frame_unref(reader.frame.get());
            if (failure)
                return *failure;
            if (auto *error = std::get_if<MediaError>(&got))
                return *error;
            if (std::get<int>(got) > 0)
                return ReadStatus::More;
            continue; // a gap (the resampler's delay): read on
        }
        if (code == AVERROR_EOF) {
            reader.decoder_ended = true;
            continue;
        }
        // A damaged frame is skipped, as players do, rather than failing the whole file.
        if (code == AVERROR_INVALIDDATA)
            continue;
        if (code != AVERROR(EAGAIN))
            return other(code);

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
        if (code < 0)
            return other(code);
        if (reader.packet->stream_index == reader.stream_index) {
            code = avcodec_send_packet(reader.decoder.get(), reader.packet.get());
            if (code < 0 && code != AVERROR_INVALIDDATA && code != AVERROR(EAGAIN)) {
                av_packet_unref(reader.packet.get());
                return other(code);
            }
        }
        av_packet_unref(reader.packet.get());
    }
}

} // namespace parlowen

// Decoding over Media Foundation's source reader, which does every decoding, resampling,
// down-mixing and format conversion itself. Sections: resources, error texts, opening, output
// format, reading, playback.

#include "platform/media.h"
#include "platform/media_samples.h"

#include "platform/regular_file.h"
#include "windows/com_ptr.h"
#include "windows/text.h"

#include <windows.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <oleauto.h>
#include <propvarutil.h>

#include <algorithm>
#include <cstring>

namespace parlowen {

// --- resources ------------------------------------------------------------------------------

namespace {

// The stream every call here is about.
constexpr DWORD kFirstAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

} // namespace

struct MediaReader {
    ComPtr<IMFSourceReader> reader;
    int channels = 1; // of the output asked for: reads give whole frames of this many floats
};

void MediaReaderDeleter::operator()(MediaReader *reader) const {
    delete reader;
}

void release_media_reader(MediaReaderPtr &reader) {
    // The system's heap hands freed blocks back on its own; closing the reader is all there is to do.
    reader.reset();
}

// --- error texts ----------------------------------------------------------------------------

namespace {

// The error object the failing call left for this thread, else the system's message for the code;
// trailing white space removed.
std::string describe(HRESULT code) {
    std::wstring text;
    IErrorInfo *raw = nullptr;
    if (::GetErrorInfo(0, &raw) == S_OK && raw) {
        const ComPtr<IErrorInfo> info(raw);
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description) {
            text.assign(description, ::SysStringLen(description));
            ::SysFreeString(description);
        }
    }
    if (text.empty())
        text = system_message(static_cast<unsigned long>(code));
    return trim_end(utf8_from_wide(text));
}

MediaError error_of(MediaError::Kind kind, HRESULT code) {
    return MediaError{kind, describe(code)};
}

} // namespace

std::optional<MediaError> start_media_services() {
    // An apartment this thread already entered is fine: the result is not looked at. Neither call
    // is undone; the process end releases both.
    (void)::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HRESULT started = ::MFStartup(MF_VERSION, MFSTARTUP_LITE);
    if (FAILED(started))
        return error_of(MediaError::Kind::Other, started);
    return std::nullopt;
}

// --- opening --------------------------------------------------------------------------------

std::variant<MediaReaderPtr, MediaError> open_audio(const std::filesystem::path &path) {
    // Only a regular file on disk is handed to the media framework: a device or pipe name would
    // have it wait or read without end. The check holds the file open only for its duration.
    if (!open_regular_file(path))
        return MediaError{MediaError::Kind::Unreadable, {}};
    IMFSourceReader *raw = nullptr;
    const HRESULT created = ::MFCreateSourceReaderFromURL(path.c_str(), nullptr, &raw);
    if (FAILED(created) || !raw)
        return error_of(MediaError::Kind::Unreadable, FAILED(created) ? created : E_POINTER);
    MediaReaderPtr media(new MediaReader{ComPtr<IMFSourceReader>(raw)});
    IMFSourceReader *reader = media->reader.get();

    // Nothing but the first audio stream is decoded or buffered.
    HRESULT result = reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    if (FAILED(result))
        return error_of(MediaError::Kind::Other, result);
    result = reader->SetStreamSelection(kFirstAudio, TRUE);
    if (result == MF_E_INVALIDSTREAMNUMBER)
        return error_of(MediaError::Kind::NoSound, result);
    if (FAILED(result))
        return error_of(MediaError::Kind::Other, result);
    IMFMediaType *native = nullptr;
    result = reader->GetNativeMediaType(kFirstAudio, 0, &native);
    ComPtr<IMFMediaType> native_type(native); // only proves that an audio type exists
    if (FAILED(result) || !native)
        return error_of(MediaError::Kind::NoSound, FAILED(result) ? result : E_POINTER);
    return media;
}

std::optional<double> media_duration(const MediaReader &media) {
    PROPVARIANT value;
    ::PropVariantInit(&value);
    std::optional<double> seconds;
    if (SUCCEEDED(media.reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE),
                                                         MF_PD_DURATION, &value)) &&
        value.vt == VT_UI8 && value.uhVal.QuadPart != 0)
        seconds = static_cast<double>(value.uhVal.QuadPart) / 10'000'000.0; // 100-nanosecond units
    (void)::PropVariantClear(&value);
    return seconds;
}

// --- output format --------------------------------------------------------------------------

namespace {

// Asks the reader for float PCM of this many channels at this rate.
std::optional<MediaError> request_float_output(MediaReader &media, UINT32 rate, UINT32 channels) {
    IMFMediaType *raw = nullptr;
    HRESULT result = ::MFCreateMediaType(&raw);
    if (FAILED(result) || !raw)
        return error_of(MediaError::Kind::Other, FAILED(result) ? result : E_POINTER);
    ComPtr<IMFMediaType> type(raw);
    // In this order; the first failure ends it.
    const std::pair<const GUID *, UINT32> numbers[] = {
        {&MF_MT_AUDIO_BITS_PER_SAMPLE, 32},
        {&MF_MT_AUDIO_SAMPLES_PER_SECOND, rate},
        {&MF_MT_AUDIO_NUM_CHANNELS, channels},
        {&MF_MT_AUDIO_BLOCK_ALIGNMENT, 4 * channels},
        {&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 4 * channels * rate},
    };
    result = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(result))
        result = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
    for (const auto &[key, number] : numbers)
        if (SUCCEEDED(result))
            result = type->SetUINT32(*key, number);
    if (FAILED(result))
        return error_of(MediaError::Kind::Other, result);
    // Refused: the system has no decoder or converter for this sound.
    result = media.reader->SetCurrentMediaType(kFirstAudio, nullptr, type.get());
    if (FAILED(result))
        return error_of(MediaError::Kind::Unreadable, result);
    result = media.reader->SetStreamSelection(kFirstAudio, TRUE);
    if (FAILED(result))
        return error_of(MediaError::Kind::Other, result);
    media.channels = static_cast<int>(channels);
    return std::nullopt;
}

} // namespace

std::optional<MediaError> request_pcm_output(MediaReader &media) {
    return request_float_output(media, kSampleRate, 1);
}

// --- reading --------------------------------------------------------------------------------

namespace {

// One read; `timestamp`, when given, becomes the time of the sample read in 100-nanosecond units,
// or -1 when the sample has none.
std::variant<ReadStatus, MediaError> read_next(MediaReader &media, std::vector<float> &buffer,
                                               const std::atomic<bool> &stop, LONGLONG *timestamp) {
    for (;;) {
        if (stop.load())
            return ReadStatus::Stopped;
        DWORD flags = 0;
        IMFSample *raw = nullptr;
        LONGLONG at = -1;
        HRESULT result = media.reader->ReadSample(kFirstAudio, 0, nullptr, &flags, &at, &raw);
        ComPtr<IMFSample> sample(raw);
        if (FAILED(result))
            return error_of(MediaError::Kind::Other, result);
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM)
            return ReadStatus::Ended; // a sample that comes with the end is dropped unread
        if (!sample)
            continue; // a gap in the stream
        IMFMediaBuffer *contiguous = nullptr;
        result = sample->ConvertToContiguousBuffer(&contiguous);
        ComPtr<IMFMediaBuffer> data(contiguous);
        if (FAILED(result) || !contiguous)
            return error_of(MediaError::Kind::Other, FAILED(result) ? result : E_POINTER);
        BYTE *bytes = nullptr;
        DWORD length = 0;
        result = data->Lock(&bytes, nullptr, &length);
        if (FAILED(result))
            return error_of(MediaError::Kind::Other, result);
        // Whole frames only: the bytes of a last partial one are dropped.
        const auto frame_bytes = sizeof(float) * static_cast<std::size_t>(media.channels);
        const std::size_t count = length / frame_bytes * static_cast<std::size_t>(media.channels);
        std::memcpy(append_samples(buffer, count), bytes, count * sizeof(float));
        result = data->Unlock();
        if (FAILED(result))
            return error_of(MediaError::Kind::Other, result);
        if (timestamp)
            *timestamp = at; // the sample's own time, as the reader gives it with the sample
        return ReadStatus::More;
    }
}

} // namespace

std::variant<ReadStatus, MediaError> read_samples(MediaReader &media, std::vector<float> &buffer,
                                                  const std::atomic<bool> &stop) {
    return read_next(media, buffer, stop, nullptr);
}

// --- playback -------------------------------------------------------------------------------

std::variant<PlaybackFormat, MediaError> request_playback_output(MediaReader &media, int rate) {
    if (rate <= 0)
        return MediaError{MediaError::Kind::Other, "No sample rate was given."};
    IMFMediaType *raw = nullptr;
    HRESULT result = media.reader->GetNativeMediaType(kFirstAudio, 0, &raw);
    ComPtr<IMFMediaType> native(raw);
    if (FAILED(result) || !raw)
        return error_of(MediaError::Kind::Unreadable, FAILED(result) ? result : E_POINTER);
    UINT32 channels = 0, native_rate = 0;
    (void)native->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
    (void)native->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &native_rate);
    if (channels == 0 || channels > static_cast<UINT32>(kMostPlaybackChannels))
        channels = 2;
    // Windows converts to any rate; Wine's reader gives only the stream's own, which the caller
    // then converts itself.
    auto failure = request_float_output(media, static_cast<UINT32>(rate), channels);
    if (!failure)
        return PlaybackFormat{static_cast<int>(channels), rate};
    if (native_rate == 0 || native_rate == static_cast<UINT32>(rate))
        return *failure;
    if (request_float_output(media, native_rate, channels))
        return *failure;
    return PlaybackFormat{static_cast<int>(channels), static_cast<int>(native_rate)};
}

std::optional<MediaError> seek_media(MediaReader &media, std::int64_t ms) {
    PROPVARIANT position;
    ::PropVariantInit(&position);
    position.vt = VT_I8;
    position.hVal.QuadPart = std::max<std::int64_t>(ms, 0) * 10'000; // 100-nanosecond units
    const HRESULT result = media.reader->SetCurrentPosition(GUID_NULL, position);
    (void)::PropVariantClear(&position);
    if (FAILED(result))
        return error_of(MediaError::Kind::Other, result);
    return std::nullopt;
}

std::variant<ReadStatus, MediaError> read_playback_frames(MediaReader &media, std::vector<float> &frames,
                                                          std::optional<std::int64_t> &first_us) {
    static const std::atomic<bool> never{false};
    first_us.reset();
    LONGLONG at = -1;
    auto status = read_next(media, frames, never, &at);
    if (std::holds_alternative<ReadStatus>(status) && at >= 0)
        first_us = at / 10;
    return status;
}

} // namespace parlowen

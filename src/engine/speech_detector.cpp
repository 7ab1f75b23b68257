// Sections: finding the model, checking and loading it, detecting, spans and layout.

#include "engine/speech_detector.h"

#include "engine/recognizer.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "util/path_text.h"

#include <whisper.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace parlowen {

// Finds the speech in a chunk of samples and translates positions between the chunk and the
// shortened sound made from it. The model file is read whole into memory, checked against a fixed
// table of tensors, and only then handed to whisper.cpp through callbacks that serve those same
// bytes. find_speech feeds the loaded context piece by piece and passes the window probabilities
// to speech_spans. The resulting spans go through lay_out_speech to gather_speech, and
// chunk_position later uses the same layout to turn recognised times back into chunk positions.
void SpeechDetectorDeleter::operator()(whisper_vad_context *context) const {
    whisper_vad_free(context);
}

// --- finding the model ----------------------------------------------------------------------

namespace {

constexpr const char *kDetectorFileName = "speech-detector.bin";

} // namespace

std::filesystem::path speech_detector_file() {
    // The address of one of whisper.cpp's own functions identifies the library, so its folder is
    // found wherever it was loaded from.
    const std::filesystem::path beside_library =
        library_folder(reinterpret_cast<const void *>(&whisper_vad_init_with_params));
    std::error_code error;
    // With the error_code overload a failed lookup doesn't throw; it counts as absent and the
    // executable's folder is used.
    if (!beside_library.empty() && std::filesystem::exists(beside_library / kDetectorFileName, error))
        return beside_library / kDetectorFileName;
    const std::filesystem::path program = executable_path();
    // Returned without looking whether the file exists: a missing one is reported when
    // read_detector_file opens it.
    if (!program.empty())
        return program.parent_path() / kDetectorFileName;
    return beside_library / kDetectorFileName;
}

// --- checking and loading it ----------------------------------------------------------------

namespace {

// Far more than the model's 0.9 MB; a larger file is not the model.
constexpr std::size_t kLargestDetectorFile = std::size_t{4} << 20;

constexpr std::int32_t kGgmlMagic = 0x67676D6C;
constexpr std::int32_t kTypeF32 = 0, kTypeF16 = 1;

// The network the loader builds: its header numbers and its tensors (name, type, dimensions
// fastest first, padded with 1).
constexpr std::array<std::int32_t, 2> kWindowAndContext{512, 64};
// After the leading 4 come four groups of three that agree with the encoder weights below: 129,
// 128, 3 belongs to the tensor with dimensions {3, 129, 128}.
constexpr std::array<std::int32_t, 13> kLayers{4, 129, 128, 3, 128, 64, 3, 64, 64, 3, 64, 128, 3};
constexpr std::array<std::int32_t, 4> kLstmAndOutput{128, 128, 128, 1};

struct ExpectedTensor {
    std::string_view name;
    std::int32_t type;
    std::array<std::int32_t, 3> dims;
};
// The file may hold these in any order; structure_fault looks them up by name and uses the row's
// index to notice repeats.
constexpr std::array<ExpectedTensor, 15> kTensors{{
    {"_model.encoder.0.reparam_conv.weight", kTypeF16, {3, 129, 128}},
    {"_model.encoder.0.reparam_conv.bias", kTypeF32, {128, 1, 1}},
    {"_model.encoder.1.reparam_conv.weight", kTypeF16, {3, 128, 64}},
    {"_model.encoder.1.reparam_conv.bias", kTypeF32, {64, 1, 1}},
    {"_model.encoder.2.reparam_conv.weight", kTypeF16, {3, 64, 64}},
    {"_model.encoder.2.reparam_conv.bias", kTypeF32, {64, 1, 1}},
    {"_model.encoder.3.reparam_conv.weight", kTypeF16, {3, 64, 128}},
    {"_model.encoder.3.reparam_conv.bias", kTypeF32, {128, 1, 1}},
    {"_model.decoder.rnn.weight_ih", kTypeF32, {128, 512, 1}},
    {"_model.decoder.rnn.weight_hh", kTypeF32, {128, 512, 1}},
    {"_model.decoder.rnn.bias_ih", kTypeF32, {512, 1, 1}},
    {"_model.decoder.rnn.bias_hh", kTypeF32, {512, 1, 1}},
    {"_model.decoder.decoder.2.weight", kTypeF16, {128, 1, 1}},
    {"_model.decoder.decoder.2.bias", kTypeF32, {1, 1, 1}},
    {"_model.stft.forward_basis_buffer", kTypeF16, {256, 1, 258}},
}};

// Reads little-endian numbers from the file's bytes; any read past the end marks it short.
struct Cursor {
    std::string_view bytes;
    std::size_t at = 0;
    bool short_read = false;

    std::int32_t number() {
        std::uint32_t value = 0;
        // `at` never passes bytes.size(), so this subtraction can't wrap around. A short read
        // moves `at` to the end and leaves short_read set, so callers may do several reads and
        // test once.
        if (bytes.size() - at < 4) {
            short_read = true;
            at = bytes.size();
            return 0;
        }
        // Starts with the last of the four bytes, which makes the result independent of the
        // machine's byte order: 6C 6D 67 67 gives 0x67676D6C. The cast to unsigned char keeps
        // bytes above 0x7F from being sign-extended.
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        at += 4;
        return static_cast<std::int32_t>(value);
    }
    std::string_view take(std::size_t count) {
        if (bytes.size() - at < count) {
            short_read = true;
            at = bytes.size();
            return {};
        }
        const std::string_view piece = bytes.substr(at, count);
        at += count;
        return piece;
    }
    template <std::size_t N> bool matches(const std::array<std::int32_t, N> &expected) {
        bool same = true;
        // number() stands before the && so that every value is consumed even after a mismatch.
        for (std::int32_t value : expected)
            same = number() == value && same;
        return same && !short_read;
    }
};

// Every value of a tensor is a finite number: a damaged weight would otherwise turn every answer
// into "no speech", and the whole file would be skipped.
bool all_finite(std::string_view data, std::int32_t type) {
    const std::size_t size = type == kTypeF16 ? 2 : 4;
    for (std::size_t i = 0; i + size <= data.size(); i += size) {
        if (type == kTypeF16) {
            // A half float is infinite or NaN when its five exponent bits are all set. Infinity,
            // 0x7C00, is refused; the largest finite value, 0x7BFF, passes because 0x7B & 0x7C is
            // 0x78.
            const auto high = static_cast<unsigned char>(data[i + 1]);
            if ((high & 0x7C) == 0x7C)
                return false;
        } else {
            // The eight exponent bits of a 32-bit float straddle two bytes: seven in the top one,
            // the last in the next. 0x7F800000 (infinity) is refused, while 0x7F7FFFFF, the
            // largest finite value, passes.
            const auto high = static_cast<unsigned char>(data[i + 3]);
            const auto next = static_cast<unsigned char>(data[i + 2]);
            if ((high & 0x7F) == 0x7F && (next & 0x80) == 0x80)
                return false;
        }
    }
    return true;
}

const std::string kDamaged = "the speech detector's file is damaged";

// Walks the file once from front to back and gives the first fault found, or nothing. Each number
// is checked before it serves as a length, an index or a size.
std::optional<std::string> structure_fault(std::string_view bytes) {
    Cursor in{bytes};
    // An empty or tiny file fails here too, since a short read yields 0.
    if (in.number() != kGgmlMagic)
        return kDamaged;
    const std::int32_t name_length = in.number();
    if (name_length < 1 || name_length > 64)
        return kDamaged;
    in.take(static_cast<std::size_t>(name_length));
    in.take(3 * 4); // the network's version, which the loader only reports
    if (!in.matches(kWindowAndContext) || !in.matches(kLayers) || !in.matches(kLstmAndOutput))
        return kDamaged;
    std::array<bool, kTensors.size()> seen{};
    for (std::size_t count = 0; count < kTensors.size(); ++count) {
        const std::int32_t dims = in.number();
        const std::int32_t length = in.number();
        const std::int32_t type = in.number();
        // The limit on `dims` keeps the loop below inside the three elements of `shape`.
        if (dims < 1 || dims > 3 || length < 1 || length > 64)
            return kDamaged;
        // Dimensions the file doesn't give stay 1, matching the padding in kTensors: a single
        // dimension of 128 compares equal to {128, 1, 1}.
        std::array<std::int32_t, 3> shape{1, 1, 1};
        for (std::int32_t d = 0; d < dims; ++d)
            shape[static_cast<std::size_t>(d)] = in.number();
        const std::string_view name = in.take(static_cast<std::size_t>(length));
        const auto it = std::find_if(kTensors.begin(), kTensors.end(),
                                     [&](const ExpectedTensor &t) { return t.name == name; });
        if (in.short_read || it == kTensors.end() || it->type != type || it->dims != shape)
            return kDamaged;
        const auto index = static_cast<std::size_t>(it - kTensors.begin());
        // The loop reads exactly as many tensors as the table has, so refusing repeats also proves
        // that none is absent.
        if (seen[index])
            return kDamaged;
        seen[index] = true;
        // The shape equals a table row by now, so the product can't overflow; the largest block is
        // 128 * 512 * 4 = 262,144 bytes.
        const std::size_t values = static_cast<std::size_t>(shape[0]) * static_cast<std::size_t>(shape[1]) *
                                   static_cast<std::size_t>(shape[2]);
        const std::string_view data = in.take(values * (type == kTypeF16 ? 2 : 4));
        if (in.short_read || !all_finite(data, type))
            return kDamaged;
    }
    if (in.at != bytes.size())
        return kDamaged;
    return std::nullopt;
}

// The checked file, for whisper.cpp's loader.
struct DetectorBytes {
    std::string_view bytes;
    std::size_t at = 0;
};

// Copies what is left, at most `size` bytes, and zeroes the rest of the output, so a read past the
// end leaves no uninitialised memory. The returned count covers only the real bytes.
std::size_t read_detector_bytes(void *context, void *output, std::size_t size) {
    auto &source = *static_cast<DetectorBytes *>(context);
    const std::size_t count = std::min(size, source.bytes.size() - source.at);
    std::memcpy(output, source.bytes.data() + source.at, count);
    std::memset(static_cast<char *>(output) + count, 0, size - count);
    source.at += count;
    return count;
}

bool detector_bytes_ended(void *context) {
    const auto &source = *static_cast<const DetectorBytes *>(context);
    return source.at >= source.bytes.size();
}

// Nothing to close: the bytes belong to load_speech_detector's local `read`.
void keep_detector_bytes(void *) {}

// The file's bytes, or why there are none.
struct DetectorRead {
    std::optional<std::string> bytes;
    std::string fault;
};

DetectorRead read_detector_file(const std::filesystem::path &file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return {std::nullopt, "the speech detector's file is missing"};
    auto bytes = read_regular_file(file, kLargestDetectorFile);
    if (!bytes)
        return {std::nullopt, "the speech detector's file can't be read"};
    return {std::move(bytes), {}};
}

} // namespace

std::optional<std::string> speech_detector_fault(const std::filesystem::path &file) {
    const DetectorRead read = read_detector_file(file);
    if (!read.bytes)
        return read.fault;
    return structure_fault(*read.bytes);
}

std::variant<SpeechDetectorPtr, std::string> load_speech_detector(const std::filesystem::path &file) {
    if (!load_processor_code())
        return std::string("part of the speech recogniser is missing");
    // `source` below only views these bytes, so `read` has to stay alive until
    // whisper_vad_init_with_params returns.
    const DetectorRead read = read_detector_file(file);
    if (!read.bytes)
        return read.fault;
    if (auto fault = structure_fault(*read.bytes))
        return *fault;
    DetectorBytes source{*read.bytes};
    whisper_model_loader loader{&source, read_detector_bytes, detector_bytes_ended, keep_detector_bytes};
    whisper_vad_context_params params = whisper_vad_default_context_params();
    // Each window is a handful of small products: a second thread costs more in hand-overs than it
    // saves, and the recogniser's own threads are idle meanwhile anyway.
    params.n_threads = 1;
    params.use_gpu = false;
    SpeechDetectorPtr detector;
    try {
        detector.reset(whisper_vad_init_with_params(&loader, params));
    } catch (...) {
        detector.reset();
    }
    if (!detector)
        return std::string("the speech detector wouldn't load");
    return detector;
}

// --- detecting ------------------------------------------------------------------------------

namespace {

// About a second of sound per call, so that a stop is seen within moments.
constexpr std::size_t kDetectionPiece = 32 * kDetectorWindow;

} // namespace

std::variant<std::vector<SampleSpan>, DetectionFailure> find_speech(whisper_vad_context &detector,
                                                                    const float *samples, std::size_t count,
                                                                    const std::atomic<bool> &stop) {
    std::vector<float> probabilities;
    probabilities.reserve(count / kDetectorWindow + 1);
    // Reset once per call, not per piece: the network carries its memory from window to window, so
    // the pieces are judged as one continuous sound, and nothing lingers from an earlier call.
    whisper_vad_reset_state(&detector);
    for (std::size_t at = 0; at < count; at += kDetectionPiece) {
        if (stop.load())
            return DetectionFailure::Stopped;
        // A full piece is 32 * 512 = 16,384 samples, a whole number of windows, so only the last
        // piece can end in a short one. 20,000 samples make pieces of 16,384 and 3,616, giving 32
        // + 8 probabilities.
        const std::size_t piece = std::min(kDetectionPiece, count - at);
        if (!whisper_vad_detect_speech_no_reset(&detector, samples + at, static_cast<int>(piece)))
            return DetectionFailure::Failed;
        const int answers = whisper_vad_n_probs(&detector);
        const float *p = whisper_vad_probs(&detector);
        // The division rounds up to count a short last window. One answer too many or too few
        // would shift the time of every window after it.
        if (answers != static_cast<int>((piece + kDetectorWindow - 1) / kDetectorWindow) || !p)
            return DetectionFailure::Failed;
        for (int i = 0; i < answers; ++i) {
            // A NaN fails both threshold comparisons in speech_spans and would silently pass for
            // silence.
            if (!std::isfinite(p[i]))
                return DetectionFailure::Failed;
            probabilities.push_back(p[i]);
        }
    }
    // Catches a stop that came during the last piece.
    if (stop.load())
        return DetectionFailure::Stopped;
    return speech_spans(probabilities, count);
}

// --- spans and layout -----------------------------------------------------------------------

std::vector<SampleSpan> speech_spans(const std::vector<float> &probabilities, std::size_t count) {
    constexpr float kStarts = 0.5f, kLasts = 0.35f;
    constexpr std::size_t kEndingSilence = 13; // windows: 0.416 s
    constexpr std::size_t kShortest = 4'000, kPad = 4'000, kJoinBelow = 9'600;
    std::vector<SampleSpan> spans;
    // Turns windows `first` to `last`, both included, into a padded span. Windows 10 to 19 cover
    // samples 5,120 to 10,240 and become 1,120 to 14,240 in a long enough chunk.
    auto close = [&](std::size_t first, std::size_t last) {
        const std::size_t begin = first * kDetectorWindow;
        const std::size_t end = std::min((last + 1) * kDetectorWindow, count);
        // Length is judged before padding: seven full windows (3,584 samples) are dropped, eight
        // (4,096) are kept.
        if (end <= begin || end - begin < kShortest)
            return;
        const SampleSpan padded{begin > kPad ? begin - kPad : 0, std::min(end + kPad, count)};
        // Compares padded edges, so away from the chunk's ends two stretches join when the silence
        // between them is under 4,000 + 4,000 + 9,600 = 17,600 samples. Adding rather than
        // subtracting also copes with overlapping spans.
        if (!spans.empty() && padded.begin < spans.back().end + kJoinBelow)
            spans.back().end = std::max(spans.back().end, padded.end);
        else
            spans.push_back(padded);
    };
    bool speaking = false;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        const float p = probabilities[i];
        if (!speaking) {
            if (p >= kStarts) {
                speaking = true;
                first = last = i;
            }
        } else if (p >= kLasts) {
            // A probability from 0.35 up to 0.5 prolongs speech but can't start it. Quieter
            // windows leave `last` alone, so trailing silence isn't counted in the span.
            last = i;
        } else if (i - last >= kEndingSilence) {
            // With `last` at 19, windows 20 to 32 must all be quiet before the stretch closes, at
            // i = 32.
            close(first, last);
            speaking = false;
        }
    }
    // Speech still running when the chunk ends has met no closing silence and would otherwise be
    // lost.
    if (speaking)
        close(first, last);
    return spans;
}

// Spans {1000, 6000} and {20000, 26000} become pieces at 0 and at 5,000 + 3,200 = 8,200, with
// length 14,200 and speech 11,000. The gap is added before each piece but the first, so none
// trails at the end.
SpeechLayout lay_out_speech(const std::vector<SampleSpan> &spans) {
    SpeechLayout layout;
    for (const SampleSpan &span : spans) {
        if (!layout.pieces.empty())
            layout.length += kPieceGap;
        layout.pieces.push_back({span.begin, span.end - span.begin, layout.length});
        layout.length += span.end - span.begin;
        layout.speech += span.end - span.begin;
    }
    return layout;
}

std::vector<float> gather_speech(const SpeechLayout &layout, const float *samples) {
    // Filled with zeros first, which makes the gaps silent; only the pieces are copied over.
    // `samples` must reach the end of the last span.
    std::vector<float> speech(layout.length, 0.0f);
    for (const SpeechPiece &piece : layout.pieces)
        std::copy(samples + piece.from, samples + piece.from + piece.length,
                  speech.begin() + static_cast<std::ptrdiff_t>(piece.at));
    return speech;
}

std::size_t chunk_position(const SpeechLayout &layout, std::size_t position, Edge edge) {
    const auto &pieces = layout.pieces;
    if (pieces.empty())
        return position;
    // Finds the first piece starting after `position`; the one before it is the only piece that
    // can contain it. The search relies on `at` rising from piece to piece, as lay_out_speech
    // makes it.
    auto after = std::upper_bound(pieces.begin(), pieces.end(), position,
                                  [](std::size_t p, const SpeechPiece &piece) { return p < piece.at; });
    const SpeechPiece &piece = after == pieces.begin() ? pieces.front() : *std::prev(after);
    if (position < piece.at)
        return piece.from;
    // In the layout of lay_out_speech's example, 8,700 lies 500 into the second piece and maps to
    // 20,500.
    if (position < piece.at + piece.length)
        return piece.from + (position - piece.at);
    // A piece's end is exclusive, so it already counts as gap: in that example 5,000 gives 20,000
    // for a Start and 6,000 for an End. After the last piece both edges give that piece's end.
    if (edge == Edge::Start && after != pieces.end())
        return after->from;
    return piece.from + piece.length;
}

} // namespace parlowen

#pragma once
// Speech detection before recognition, on the worker thread: whisper.cpp's voice-activity detector
// finds the stretches of a chunk that hold speech, only those (with a little padding) are laid end
// to end for the recogniser, and its times are mapped back to the chunk's own time line. Silence
// and music then cost nothing, and the recogniser has no chance to invent text in them.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct whisper_vad_context;

namespace parlowen {

struct SpeechDetectorDeleter {
    void operator()(whisper_vad_context *context) const;
};
using SpeechDetectorPtr = std::unique_ptr<whisper_vad_context, SpeechDetectorDeleter>;

// The detector judges windows of this many samples (32 ms).
inline constexpr std::size_t kDetectorWindow = 512;

// Any thread. The detector's model that ships with the programs: beside whisper.cpp's library (the
// programs' folder, or the library folder of an installed tree), else beside the executable.
std::filesystem::path speech_detector_file();

// Any thread. Why a detector's model file cannot be used, as a clause that can follow "because"
// ("the speech detector's file is missing"); nothing when its structure is exactly the network's. The
// detector's loader trusts every number in the file, so nothing else may reach it.
std::optional<std::string> speech_detector_fault(const std::filesystem::path &file);

// Worker thread. Loads the detector; a failure gives the reason, as speech_detector_fault does.
std::variant<SpeechDetectorPtr, std::string> load_speech_detector(const std::filesystem::path &file);

// A stretch of a chunk, in samples: [begin, end).
struct SampleSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const SampleSpan &) const = default;
};

enum class DetectionFailure { Stopped, Failed };

// Worker thread. The speech spans of `count` samples, padded and joined (speech_spans). Looks at
// `stop` between pieces of about a second, so a stop ends it within moments: Stopped. Failed when
// the detector could not compute or gave no usable answer.
std::variant<std::vector<SampleSpan>, DetectionFailure> find_speech(whisper_vad_context &detector,
                                                                    const float *samples, std::size_t count,
                                                                    const std::atomic<bool> &stop);

// Any thread. From the detector's speech probability for each window of kDetectorWindow samples
// (the last one may be short: `count` samples in all) to the spans worth recognising: speech starts
// at 0.5 and lasts until the probability has stayed below 0.35 for 0.4 s; stretches shorter than
// 0.25 s are dropped; each span is widened by 0.25 s on both sides (within the chunk), and spans
// less than 0.6 s apart are joined, so a short breath stays inside one span.
std::vector<SampleSpan> speech_spans(const std::vector<float> &probabilities, std::size_t count);

// The speech of a chunk laid end to end for the recogniser, with 0.2 s of silence between pieces
// so that it hears where one stops and the next begins.
struct SpeechPiece {
    std::size_t from = 0;   // start in the chunk
    std::size_t length = 0; // samples
    std::size_t at = 0;     // start in the laid-out speech
};
struct SpeechLayout {
    std::vector<SpeechPiece> pieces;
    std::size_t length = 0; // of the laid-out speech, gaps included
    std::size_t speech = 0; // samples of speech in it, gaps not included
};

inline constexpr std::size_t kPieceGap = 3'200;

// Any thread.
SpeechLayout lay_out_speech(const std::vector<SampleSpan> &spans);

// Any thread. The laid-out speech of `samples` (the chunk the spans were found in).
std::vector<float> gather_speech(const SpeechLayout &layout, const float *samples);

// Any thread. Where a position of the laid-out speech lies in the chunk. A position in a gap (or
// past the end) belongs to the next piece's start for a Start, and to the end of the piece before
// it for an End; so a stretch of text never starts in a skipped part, nor ends in one.
enum class Edge { Start, End };
std::size_t chunk_position(const SpeechLayout &layout, std::size_t position, Edge edge);

} // namespace parlowen

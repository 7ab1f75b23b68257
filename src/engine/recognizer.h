#pragma once
// Speech recognition with whisper.cpp, on the worker thread: the model, the recognition state of
// one job, and the file's samples fed in chunks of about ten minutes cut at a quiet moment.

#include "engine/job.h"
#include "platform/media.h"
#include "util/channel.h"
#include "util/repaint.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct whisper_context;
struct whisper_state;
struct whisper_vad_context;

namespace parlowen {

struct WhisperContextDeleter {
    void operator()(whisper_context *context) const;
};
struct WhisperStateDeleter {
    void operator()(whisper_state *state) const;
};
using WhisperContextPtr = std::unique_ptr<whisper_context, WhisperContextDeleter>;
using WhisperStatePtr = std::unique_ptr<whisper_state, WhisperStateDeleter>;

// A chunk is cut once the buffer holds this many samples (600 s), in the quietest window of
// kQuietWindow samples among its last kSearchSpan.
inline constexpr std::size_t kChunkThreshold = 9'600'000;
inline constexpr std::size_t kSearchSpan = 320'000;
inline constexpr std::size_t kQuietWindow = 1'600;

// Once, at the start of a program that recognises speech, before its other threads: a failed
// check inside the recogniser's libraries ends the process with the check's message on standard
// error, as does an exception that nothing caught, and never starts a debugger to print where.
void install_failure_handlers();

// Worker thread. Opens the model file, inspects it (model/model_file.h), then builds the
// recogniser's context from the same open file, read in pieces straight into the model's own
// memory (the file is never held whole). A file that is missing, unreadable, damaged or short,
// that changes while it is read, or that the recogniser refuses, gives ModelLoadFailed. When `stop` becomes
// set the load ends early, also with ModelLoadFailed: callers check the flag first and must not take a
// stopped load for a broken model. Other when the recogniser's processor code cannot be found, which is no
// fault of the model.
std::variant<WhisperContextPtr, JobError> load_model(const std::filesystem::path &file,
                                                     const std::atomic<bool> *stop = nullptr);

// Any thread. Loads ggml's processor code, once; false when it is missing from the installation.
bool load_processor_code();

// Worker thread. One recognition state per job.
std::variant<WhisperStatePtr, JobError> create_state(whisper_context &context);

// Where the samples come from: one read of the job's file, appending to `buffer`.
using SampleSource = std::function<std::variant<ReadStatus, JobError>(std::vector<float> &buffer)>;

// What recognise_file needs to know about its job and where its reports go.
struct RecognitionJob {
    JobId job_id = 0;
    std::optional<std::string> language_code; // absent: detect it in the first chunk
    JobProgress *progress = nullptr;
    std::optional<double> duration; // seconds
    const Sender<EngineEvent> *events = nullptr;
    const RepaintHandle *repaint = nullptr;
    int threads = 0; // 0: recognition_threads()
    // Where an earlier run of the file stopped: the sound before it is read and dropped, so that
    // what was heard is not heard again. Segment times still count from the start of the file.
    std::int64_t resume_ms = 0;
    // When present, each chunk goes through the speech detector first and only its speech is
    // recognised; segment times are still counted from the start of the file.
    whisper_vad_context *detector = nullptr;
    // Called at most once, with the reason, when the detector fails on a chunk; that chunk and
    // the rest of the file are then recognised whole.
    std::function<void(const std::string &reason)> detector_failed{};
};

enum class RecognitionEnd { Completed, Stopped };

// Worker thread. Reads and recognises the whole file chunk by chunk, sending NewSegment and
// LanguageDetected and writing the progress. NoSound when not one sample was read. A chunk's
// samples are given back as soon as the recogniser has made their spectrogram. With a detector, a
// chunk without speech is not given to the recogniser at all.
std::variant<RecognitionEnd, JobError> recognise_file(whisper_context &context, whisper_state &state,
                                                      const SampleSource &read, const RecognitionJob &job);

// Any thread. Where to cut a buffer of `count` samples (at least kChunkThreshold): the middle of
// the quietest 0.1 s window of the last 20 s; the earliest of equally quiet windows.
std::size_t quiet_cut(const float *samples, std::size_t count);

// Any thread. Makes samples fit for the recogniser: a value that is not finite becomes 0 and the
// others are clipped to [-1, 1]. A single NaN or infinity would otherwise spread through the whole
// spectrogram, and with it the recogniser runs to its token limit in every window.
void clean_samples(float *samples, std::size_t count);

// Any thread. The processors this process may run on, at most 8; 4 when that cannot be learned.
int recognition_threads();

// Any thread. The detail text for a non-zero result of recognising a chunk (a failure code of
// whisper_full_with_state).
std::string recognition_error_text(int result);

// Any thread. True for a language code the recogniser knows ("en", "de", ...).
bool is_known_language(const std::string &code);

} // namespace parlowen

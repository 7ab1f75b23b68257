#pragma once
// A file of the list and the messages between the interface thread and the transcription worker.

#include "model/catalogue.h"
#include "transcript/transcript.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace parlowen {

using JobId = std::uint64_t;

// Shared by the interface (writes `stop`) and the worker (writes the others). `permille` follows
// the file's time line, so skipped silence moves it at once; `work_permille` is the share of the
// recogniser's work done (the speech heard, of the speech there is or is expected), which the time
// left is estimated from.
struct JobProgress {
    std::atomic<std::uint32_t> permille{0};
    std::atomic<bool> known{false};
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> work_permille{0};
    std::atomic<bool> work_known{false};
};

// Worker thread: the share of the job done, 0 to 1000, which from now on means something.
inline void store_progress(JobProgress &progress, std::uint32_t permille) {
    progress.permille.store(permille);
    progress.known.store(true);
}

// Worker thread: the share of the recogniser's work done, 0 to 1000.
inline void store_work(JobProgress &progress, std::uint32_t permille) {
    progress.work_permille.store(permille);
    progress.work_known.store(true);
}

// Interface thread: the share of the job done, 0 to 1, once the worker has worked it out.
inline std::optional<float> progress_fraction(const JobProgress &progress) {
    if (!progress.known.load(std::memory_order_relaxed))
        return std::nullopt;
    return static_cast<float>(progress.permille.load(std::memory_order_relaxed)) / 1000.0f;
}

struct JobError {
    enum class Kind { NoSound, Unreadable, ModelLoadFailed, Other };
    Kind kind = Kind::Other;
    std::string detail; // only for Other
    bool operator==(const JobError &) const = default;
};

struct JobStatus {
    enum class Kind { Waiting, Transcribing, Done, StoppedEarly, Failed };
    Kind kind = Kind::Waiting;
    std::string message; // only for Failed
    bool operator==(const JobStatus &) const = default;
};

struct Job {
    JobId id = 0;
    std::filesystem::path path;
    std::string name;
    bool is_video = false;
    std::optional<double> duration;
    JobStatus status;
    std::optional<std::chrono::steady_clock::time_point> started_at;
    std::shared_ptr<JobProgress> progress = std::make_shared<JobProgress>();
    std::vector<Segment> segments;
    std::vector<Paragraph> paragraphs;
    ParagraphTail paragraph_tail; // kept by append_segment, beside `paragraphs`
    Corrections corrections;      // the user's texts for misheard paragraphs, and their undo history
    std::optional<std::string> language_code;
    bool language_auto = false;
    bool missing = false; // the file was gone when the list came back: only its transcript is left
    // The transcript kept from an earlier session is not read yet (it is read when first wanted):
    // until then `segments` holds only what was heard since, and the kept text, which ends at
    // this time, comes before it.
    std::optional<std::int64_t> unread_text_end_ms;
};

struct EngineRequest {
    std::filesystem::path path;
    std::optional<std::string> language_code;
    std::shared_ptr<JobProgress> progress;
    JobId job_id = 0;
    ModelKind model = ModelKind::Small;
    bool skip_silence = false;  // recognise only what the speech detector hears as speech
    int threads = 0;            // the recogniser's threads; 0: recognition_threads()
    std::int64_t resume_ms = 0; // where an earlier run stopped; what came before is not heard again
};

struct JobOutcome {
    enum class Kind { Completed, Cancelled, Error };
    Kind kind = Kind::Completed;
    JobError error; // only for Error
};

struct EngineEvent {
    struct Started {
        std::optional<double> duration;
    };
    struct LanguageDetected {
        std::string language_code;
    };
    struct NewSegment {
        Segment segment;
    };
    struct Finished {
        JobOutcome outcome;
    };
    // Silence and music could not be skipped, for `reason` ("its file is missing"); the files are
    // heard whole. Sent once in the worker's life, before the Finished of the job it happened in.
    struct SilenceKept {
        std::string reason;
    };
    JobId job_id = 0;
    std::variant<Started, LanguageDetected, NewSegment, Finished, SilenceKept> value;
};

// A file's duration (absent when unknown) or why it cannot be transcribed.
struct ProbeResult {
    JobId job_id = 0;
    std::variant<std::optional<double>, JobError> value;
};

} // namespace parlowen

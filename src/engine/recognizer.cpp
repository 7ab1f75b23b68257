// Sections: resources and logging, the model, chunking, the recogniser's handlers, the file loop.

#include "engine/recognizer.h"

#include "model/model_file.h"
#include "util/unicode.h"

#include <whisper.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>

namespace parlowen {

// --- resources and logging ------------------------------------------------------------------

void WhisperContextDeleter::operator()(whisper_context *context) const {
    whisper_free(context);
}
void WhisperStateDeleter::operator()(whisper_state *state) const {
    whisper_free_state(state);
}

namespace {

// whisper.cpp and ggml write progress and diagnostics to the terminal by default; the program
// keeps no log and reports failures through result codes, so their messages are dropped.
void drop_log_message(ggml_log_level, const char *, void *) {}

void silence_recogniser_log() {
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set(drop_log_message, nullptr); });
}

} // namespace

// --- the model ------------------------------------------------------------------------------

std::variant<WhisperContextPtr, JobError> load_model(const std::filesystem::path &file) {
    silence_recogniser_log();
    const JobError failed{JobError::Kind::ModelLoadFailed, {}};
    // The loader trusts the file's numbers; a damaged file must never reach it.
    if (inspect_model_file(file))
        return failed;
    std::vector<char> bytes;
    {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        if (!in)
            return failed;
        const std::streamoff size = in.tellg();
        if (size <= 0)
            return failed;
        bytes.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        if (!in.read(bytes.data(), size))
            return failed;
    }
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    params.flash_attn = false;
    params.gpu_device = 0;
    params.dtw_token_timestamps = false;
    params.dtw_aheads_preset = WHISPER_AHEADS_NONE;
    params.dtw_n_top = -1;
    params.dtw_aheads = {0, nullptr};
    params.dtw_mem_size = 134'217'728;
    WhisperContextPtr context(
        whisper_init_from_buffer_with_params_no_state(bytes.data(), bytes.size(), params));
    if (!context)
        return failed;
    return context; // the bytes go here: the context holds its own copy of the weights
}

std::variant<WhisperStatePtr, JobError> create_state(whisper_context &context) {
    WhisperStatePtr state(whisper_init_state(&context));
    if (!state)
        return JobError{JobError::Kind::Other, "Failed to create a new whisper context."};
    return state;
}

// --- chunking -------------------------------------------------------------------------------

std::size_t quiet_cut(const float *samples, std::size_t count) {
    const std::size_t first = count - kSearchSpan;
    std::size_t best = first;
    float best_energy = std::numeric_limits<float>::infinity();
    for (std::size_t start = first; start + kQuietWindow <= count; start += kQuietWindow) {
        float energy = -0.0f;
        for (std::size_t i = start; i < start + kQuietWindow; ++i)
            energy += samples[i] * samples[i];
        if (energy < best_energy) { // strictly quieter: the earliest window wins a tie
            best_energy = energy;
            best = start;
        }
    }
    return best + kQuietWindow / 2;
}

void clean_samples(float *samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        samples[i] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
}

int recognition_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 4;
    const int count = CPU_COUNT(&set);
    return count > 0 ? std::min(count, 8) : 4;
}

std::string recognition_error_text(int result) {
    switch (result) {
    case -1: return "Failed to calculate the spectrogram for some reason.";
    case 7: return "Failed to run the encoder.";
    case 8: return "Failed to run the decoder.";
    default:
        return "Generic whisper error. Varies depending on the function. Error code: " +
               std::to_string(result);
    }
}

bool is_known_language(const std::string &code) {
    silence_recogniser_log(); // an unknown code is logged as an error otherwise
    const int id = whisper_lang_id(code.c_str());
    return id >= 0 && id <= whisper_lang_max_id() && code == whisper_lang_str(id);
}

// --- the recogniser's handlers --------------------------------------------------------------
// They run inside whisper_full_with_state on the worker thread and touch only the job's
// progress record, the event sender and the repaint handle.

namespace {

constexpr double kSampleRateF = kSampleRate;

struct Chunk {
    const RecognitionJob *job = nullptr;
    std::int64_t offset_ms = 0;
    std::size_t length = 0;
    std::uint64_t samples_done = 0;
    double total_samples = 1.0;
};

void on_new_segments(whisper_context *, whisper_state *state, int new_count, void *data) {
    const auto &chunk = *static_cast<const Chunk *>(data);
    const int count = whisper_full_n_segments_from_state(state);
    for (int i = std::max(count - new_count, 0); i < count; ++i) {
        const char *text = whisper_full_get_segment_text_from_state(state, i);
        const std::int64_t t0 = whisper_full_get_segment_t0_from_state(state, i);
        const std::int64_t t1 = whisper_full_get_segment_t1_from_state(state, i);
        Segment segment{repair_utf8(text ? text : ""), chunk.offset_ms + std::max<std::int64_t>(t0, 0) * 10,
                        chunk.offset_ms + std::max<std::int64_t>(t1, 0) * 10};
        chunk.job->events->send(EngineEvent{chunk.job->job_id, EngineEvent::NewSegment{std::move(segment)}});
        request_repaint(*chunk.job->repaint);
    }
}

void store_fraction(JobProgress &progress, double fraction) {
    const float narrowed = std::clamp(static_cast<float>(fraction), 0.0f, 1.0f);
    store_progress(progress, static_cast<std::uint32_t>(narrowed * 1000.0f));
}

void on_progress(whisper_context *, whisper_state *, int percent, void *data) {
    const auto &chunk = *static_cast<const Chunk *>(data);
    if (!chunk.job->duration)
        return;
    const double done = std::clamp(percent, 0, 100) * static_cast<double>(chunk.length) / 100.0;
    store_fraction(*chunk.job->progress,
                   (done + static_cast<double>(chunk.samples_done)) / std::max(chunk.total_samples, 1.0));
}

// whisper.cpp asks this between the steps of its computations; it cannot interrupt a running
// encoder pass, so a stop takes effect when the pass in progress ends.
bool on_abort_check(void *data) {
    return static_cast<const JobProgress *>(data)->stop.load();
}

// Recognises one chunk; gives whisper_full_with_state's result.
int recognise_chunk(whisper_context &context, whisper_state &state, const float *samples, Chunk &chunk,
                    const std::optional<std::string> &language) {
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.greedy.best_of = 5;
    params.n_threads = recognition_threads();
    params.language = language ? language->c_str() : "auto";
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.suppress_nst = true;
    params.new_segment_callback = on_new_segments;
    params.new_segment_callback_user_data = &chunk;
    params.progress_callback = on_progress;
    params.progress_callback_user_data = &chunk;
    params.abort_callback = on_abort_check;
    params.abort_callback_user_data = chunk.job->progress;
    return whisper_full_with_state(&context, &state, params, samples, static_cast<int>(chunk.length));
}

} // namespace

// --- the file loop --------------------------------------------------------------------------

std::variant<RecognitionEnd, JobError> recognise_file(whisper_context &context, whisper_state &state,
                                                      const SampleSource &read, const RecognitionJob &job) {
    silence_recogniser_log();
    std::vector<float> buffer;
    buffer.reserve(kSampleBufferRoom);
    std::uint64_t samples_done = 0;
    const double total_samples = std::max(job.duration.value_or(0.0) * kSampleRateF, 1.0);
    std::optional<std::string> language = job.language_code;
    bool any_chunk = false;
    bool ended = false;

    for (;;) {
        std::size_t length = 0;
        if (ended) {
            if (buffer.empty())
                break;
            length = buffer.size();
        } else if (buffer.size() >= kChunkThreshold) {
            length = quiet_cut(buffer.data(), buffer.size());
        } else {
            const std::size_t before = buffer.size();
            auto status = read(buffer);
            clean_samples(buffer.data() + before, buffer.size() - before);
            if (auto *error = std::get_if<JobError>(&status))
                return *error;
            if (std::get<ReadStatus>(status) == ReadStatus::Stopped)
                return RecognitionEnd::Stopped;
            ended = std::get<ReadStatus>(status) == ReadStatus::Ended;
            continue;
        }

        Chunk chunk{&job, static_cast<std::int64_t>(samples_done * 1000 / kSampleRate), length, samples_done,
                    total_samples};
        const bool detecting = !language.has_value();
        const int result = recognise_chunk(context, state, buffer.data(), chunk, language);
        if (job.progress->stop.load())
            return RecognitionEnd::Stopped;
        if (result != 0)
            return JobError{JobError::Kind::Other, recognition_error_text(result)};
        if (detecting) {
            if (const char *code = whisper_lang_str(whisper_full_lang_id_from_state(&state))) {
                language = code;
                job.events->send(EngineEvent{job.job_id, EngineEvent::LanguageDetected{*language}});
            }
        }
        samples_done += length;
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
        if (job.duration) {
            const double fraction = std::min(static_cast<double>(samples_done) / total_samples, 1.0);
            store_progress(*job.progress, static_cast<std::uint32_t>(fraction * 1000.0));
        }
        any_chunk = true;
    }
    if (!any_chunk)
        return JobError{JobError::Kind::NoSound, {}};
    return RecognitionEnd::Completed;
}

} // namespace parlowen

// Sections: resources and logging, the model, chunking, the recogniser's handlers, the file loop.

#include "engine/recognizer.h"

#include "model/model_file.h"
#include "platform/paths.h"
#include "platform/processors.h"
#include "util/path_text.h"
#include "util/unicode.h"

#include <ggml-backend.h>
#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>
#include <utility>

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

namespace {

// ggml's CPU code comes as one module per x86-64 level, kept in the folder that holds ggml itself
// (beside the programs, or in the installed library folder); ggml loads the best one this
// processor can run. Loaded once, from that folder only, never from the working directory.
bool load_processor_code() {
    static const bool loaded = [] {
        const std::filesystem::path folder =
            library_folder(reinterpret_cast<const void *>(&ggml_backend_load_all_from_path));
        if (!folder.empty())
            ggml_backend_load_all_from_path(path_to_utf8(folder).c_str());
        return ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU) != nullptr;
    }();
    return loaded;
}

// The model file for whisper.cpp's loader. The loader reads the header and vocabulary in small
// pieces and each tensor in one read straight into the tensor's memory; it never looks at how
// much was read, so a short read is remembered here, and the rest of the request is zeroed.
struct ModelFile {
    std::ifstream in;
    std::uintmax_t size = 0;
    std::uintmax_t offset = 0;
    const std::atomic<bool> *stop = nullptr;
    bool failed = false; // came up short, or stopped
};

// Reads go in pieces of at most this size, with a look at the stop flag before each.
constexpr std::size_t kLoadPiece = std::size_t{4} << 20;

std::size_t read_model_file(void *context, void *output, std::size_t size) {
    auto &file = *static_cast<ModelFile *>(context);
    char *const out = static_cast<char *>(output);
    std::size_t done = 0;
    if (!file.failed) {
        // The loader finds the end of the tensors by reading one more 4-byte header field.
        const bool probing_end = file.offset == file.size && size <= sizeof(std::int32_t);
        // A stop cuts only reads longer than one 4-byte field (names, the vocabulary's words, the
        // tensors): zeros in the header's numbers would mislead the loader.
        const bool stoppable = size > sizeof(std::uint32_t) && file.stop;
        while (done < size) {
            if (stoppable && file.stop->load())
                break;
            const std::size_t piece = std::min(size - done, kLoadPiece);
            file.in.read(out + done, static_cast<std::streamsize>(piece));
            const auto got = static_cast<std::size_t>(file.in.gcount());
            done += got;
            file.offset += got;
            if (got < piece)
                break;
        }
        if (done < size && !probing_end)
            file.failed = true;
    }
    std::fill(out + done, out + size, '\0');
    return done;
}

bool model_file_ended(void *context) {
    const auto &file = *static_cast<const ModelFile *>(context);
    return file.failed || file.offset >= file.size;
}

void keep_model_file_open(void *) {} // closed with its ModelFile

} // namespace

std::variant<WhisperContextPtr, JobError> load_model(const std::filesystem::path &file,
                                                     const std::atomic<bool> *stop) {
    silence_recogniser_log();
    const JobError failed{JobError::Kind::ModelLoadFailed, {}};
    if (!load_processor_code())
        return JobError{
            JobError::Kind::Other,
            "Part of the speech recogniser is missing from this installation. Install Parlowen again."};
    // The loader trusts the file's numbers; a damaged file must never reach it.
    if (inspect_model_file(file))
        return failed;
    ModelFile source;
    std::error_code error;
    source.size = std::filesystem::file_size(file, error);
    if (error || source.size == 0)
        return failed;
    source.in.open(file, std::ios::binary);
    if (!source.in)
        return failed;
    source.stop = stop;
    whisper_model_loader loader{&source, read_model_file, model_file_ended, keep_model_file_open};

    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    params.flash_attn = false;
    params.gpu_device = 0;
    params.dtw_token_timestamps = false;
    params.dtw_aheads_preset = WHISPER_AHEADS_NONE;
    params.dtw_n_top = -1;
    params.dtw_aheads = {0, nullptr};
    params.dtw_mem_size = 134'217'728;
    WhisperContextPtr context(whisper_init_with_params_no_state(&loader, params));
    // A file that ends early can still satisfy the loader (it accepts a model without tensors).
    if (!context || source.failed)
        return failed;
    return context;
}

std::variant<WhisperStatePtr, JobError> create_state(whisper_context &context) {
    WhisperStatePtr state(whisper_init_state(&context));
    if (!state)
        return JobError{JobError::Kind::Other, "There isn't enough memory to start the speech recogniser."};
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

namespace {

// Moves the first `count` samples out into a vector of their own, so that they can be given back
// on their own; the rest stays in `buffer`, with room for the reads to come when `more` is set.
std::vector<float> take_front(std::vector<float> &buffer, std::size_t count, bool more) {
    std::vector<float> rest;
    if (more)
        rest.reserve(kSampleBufferRoom);
    rest.assign(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end());
    buffer.resize(count);
    return std::exchange(buffer, std::move(rest));
}

} // namespace

void clean_samples(float *samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        samples[i] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
}

int recognition_threads() {
    return std::min(usable_processor_count().value_or(4), 8);
}

std::string recognition_error_text(int result) {
    // The failure codes of whisper_full_with_state in the whisper.cpp we build with.
    switch (result) {
    case -2: return "The sound couldn't be prepared for recognition.";
    case -3: return "The spoken language couldn't be recognised.";
    case -6: return "The speech recogniser couldn't analyse the sound.";
    case -7: return "There isn't enough memory to turn the sound into text.";
    case -8:
    case -9: return "The speech recogniser couldn't turn the sound into text.";
    default: return "The speech recogniser failed (code " + std::to_string(result) + ").";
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
    std::vector<float> samples; // `length` of them until the recogniser has its spectrogram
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

// whisper.cpp asks this between the steps of every computation it runs (language detection,
// encoder and decoder passes), so a stop ends the chunk within moments.
bool on_abort_check(void *data) {
    return static_cast<const JobProgress *>(data)->stop.load();
}

// The recogniser reads the samples only to make its spectrogram, before the first encoder pass
// (word timestamps would read them again, and they stay off). Giving them back here keeps them
// out of the memory peak of the passes that follow: 38 MB for a ten-minute chunk.
bool on_encoder_begin(whisper_context *, whisper_state *, void *data) {
    std::vector<float>().swap(static_cast<Chunk *>(data)->samples);
    return true;
}

// Recognises one chunk; gives whisper_full_with_state's result.
int recognise_chunk(whisper_context &context, whisper_state &state, Chunk &chunk,
                    const std::optional<std::string> &language) {
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.greedy.best_of = 5;
    params.n_threads = chunk.job->threads > 0 ? chunk.job->threads : recognition_threads();
    params.language = language ? language->c_str() : "auto";
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.suppress_nst = true;
    params.token_timestamps = false;
    params.new_segment_callback = on_new_segments;
    params.new_segment_callback_user_data = &chunk;
    params.progress_callback = on_progress;
    params.progress_callback_user_data = &chunk;
    params.abort_callback = on_abort_check;
    params.abort_callback_user_data = chunk.job->progress;
    params.encoder_begin_callback = on_encoder_begin;
    params.encoder_begin_callback_user_data = &chunk;
    return whisper_full_with_state(&context, &state, params, chunk.samples.data(),
                                   static_cast<int>(chunk.length));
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

        Chunk chunk{&job,          static_cast<std::int64_t>(samples_done * 1000 / kSampleRate),
                    length,        samples_done,
                    total_samples, take_front(buffer, length, !ended)};
        const bool detecting = !language.has_value();
        const int result = recognise_chunk(context, state, chunk, language);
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

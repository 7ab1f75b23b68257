// Sections: resources and logging, the model, chunking, the recogniser's handlers, the file loop.

#include "engine/recognizer.h"

#include "engine/speech_detector.h"
#include "model/model_file.h"
#include "platform/paths.h"
#include "platform/processors.h"
#include "platform/regular_file.h"
#include "util/path_text.h"
#include "util/unicode.h"

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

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

// A failed check inside ggml: its message, as ggml would print it, without the backtrace it gets
// by attaching a debugger to the process. The process then aborts.
void print_check_failure(const char *message) {
    std::fprintf(stderr, "%s\n", message);
}

// An exception that nothing caught: the C++ runtime's own report (the exception's type and text),
// in place of the handler ggml installs, which attaches a debugger first.
[[noreturn]] void end_on_uncaught_exception() {
#if defined(__GLIBCXX__)
    __gnu_cxx::__verbose_terminate_handler();
#endif
    std::abort();
}

} // namespace

void install_failure_handlers() {
    ggml_set_abort_callback(print_check_failure);
    std::set_terminate(end_on_uncaught_exception);
}

// --- the model ------------------------------------------------------------------------------

// ggml's CPU code comes as one module per x86-64 level, kept in the folder that holds ggml itself
// (beside the programs, or in the installed library folder); ggml loads the best one this
// processor can run. Loaded once, from that folder only, never from the working directory.
bool load_processor_code() {
    silence_recogniser_log();
    static const bool loaded = [] {
        const std::filesystem::path folder =
            library_folder(reinterpret_cast<const void *>(&ggml_backend_load_all_from_path));
        if (!folder.empty())
            ggml_backend_load_all_from_path(path_to_utf8(folder).c_str());
        return ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU) != nullptr;
    }();
    return loaded;
}

namespace {

// The model file for whisper.cpp's loader, read through the descriptor that the inspection read:
// opening it again by name could find another file there, or one half rewritten. The loader reads
// the header and vocabulary in small pieces and each tensor in one read straight into the tensor's
// memory; it never looks at how much was read, so a short read is remembered here, and the rest of
// the request is zeroed. Whatever a read gives, the structure that passed the inspection is laid
// over it: a file written to during the load must not hand the loader a shape it was not checked
// for, which would abort the process inside ggml. Such a load fails once the loader is done.
struct ModelFile {
    const RegularFile *file = nullptr;
    const ModelStructure *structure = nullptr;
    std::uint64_t offset = 0;
    const std::atomic<bool> *stop = nullptr;
    bool failed = false; // came up short, changed since the inspection, or stopped
    // The small reads of the header and the vocabulary, tens of thousands, come from here.
    std::vector<unsigned char> window;
    std::uint64_t window_start = 0;
};

// Reads go in pieces of at most this size, with a look at the stop flag before each.
constexpr std::size_t kLoadPiece = std::size_t{4} << 20;
// Reads shorter than this go through the window, which is filled this much at a time.
constexpr std::size_t kWindowSize = 64 * 1024;

// Up to `count` bytes at `at`, which lies within the length the inspection saw; 0 at the end of
// the file or on a read error.
std::size_t read_some(ModelFile &file, std::uint64_t at, unsigned char *into, std::size_t count) {
    const std::uint64_t left = file.file->length - at;
    if (count >= kWindowSize) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>({count, kLoadPiece, left}));
        return read_at(*file.file, at, into, piece).value_or(0);
    }
    if (at < file.window_start || at >= file.window_start + file.window.size()) {
        file.window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, left)));
        file.window.resize(read_at(*file.file, at, file.window.data(), file.window.size()).value_or(0));
        file.window_start = at;
    }
    const auto from = static_cast<std::size_t>(at - file.window_start);
    const std::size_t part = std::min(count, file.window.size() - from);
    std::memcpy(into, file.window.data() + from, part);
    return part;
}

std::size_t read_model_file(void *context, void *output, std::size_t size) {
    auto &file = *static_cast<ModelFile *>(context);
    auto *const out = static_cast<unsigned char *>(output);
    const std::uint64_t start = file.offset;
    std::size_t done = 0;
    if (!file.failed) {
        // The loader finds the end of the tensors by reading one more record header, field by
        // 4-byte field, before it asks whether the file has ended.
        const bool probing_end = start >= file.file->length && size <= sizeof(std::int32_t);
        // A stop cuts only reads longer than one 4-byte field (names, the vocabulary's words, the
        // tensors).
        const bool stoppable = size > sizeof(std::uint32_t) && file.stop;
        // Nothing past the length the inspection saw: a file that grew since is read as it was.
        while (done < size && start + done < file.file->length) {
            if (stoppable && file.stop->load())
                break;
            const std::size_t got = read_some(file, start + done, out + done, size - done);
            if (got == 0)
                break;
            done += got;
        }
        if (done < size && !probing_end)
            file.failed = true;
    }
    std::fill(out + done, out + size, '\0');
    if (!file.structure->restore(start, out, size))
        file.failed = true;
    file.offset = start + size; // the loader reads on from there, whatever it was given
    return done;
}

bool model_file_ended(void *context) {
    const auto &file = *static_cast<const ModelFile *>(context);
    return file.failed || file.offset >= file.file->length;
}

void keep_model_file_open(void *) {} // closed by load_model

} // namespace

std::variant<WhisperContextPtr, JobError> load_model(const std::filesystem::path &file,
                                                     const std::atomic<bool> *stop) {
    silence_recogniser_log();
    const JobError failed{JobError::Kind::ModelLoadFailed, {}};
    if (!load_processor_code())
        return JobError{
            JobError::Kind::Other,
            "Part of the speech recogniser is missing from this installation. Install Parlowen again."};
    const auto opened = open_regular_file(file);
    if (!opened || opened->length == 0)
        return failed;
    const auto stamp = stamp_of(*opened);
    // The loader trusts the file's numbers; a damaged file must never reach it.
    auto inspected = inspect_open_model_file(*opened);
    if (!stamp || std::holds_alternative<ModelFault>(inspected))
        return failed;
    const ModelStructure &structure = std::get<ModelStructure>(inspected);
    ModelFile source{&*opened, &structure, 0, stop, false, {}, 0};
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
    // A file that ends early can still satisfy the loader (it accepts a model without tensors). A
    // file written to while it was read may hold weights of two versions.
    if (!context || source.failed || stamp_of(*opened) != stamp)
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

// The recogniser's work in samples of speech, for the time left: what it has heard, and what the
// detector found in the chunks it has looked at. Without a detector every sample is speech.
struct WorkTally {
    double heard = 0;
    double looked_at = 0;
    double speech_found = 0;
    double before = 0; // samples an earlier run heard (a resumed file): none of this run's work
};

struct Chunk {
    const RecognitionJob *job = nullptr;
    std::int64_t offset_ms = 0;
    std::size_t length = 0; // samples given to the recogniser
    std::uint64_t samples_done = 0;
    double total_samples = 1.0;
    std::vector<float> samples;           // `length` of them until the recogniser has its spectrogram
    const SpeechLayout *layout = nullptr; // the chunk's speech as laid out; none: the whole chunk
    const WorkTally *work = nullptr;
};

// A segment time of the recogniser (hundredths of a second into what it was given) in
// milliseconds from the start of the file.
std::int64_t file_ms(const Chunk &chunk, std::int64_t t, Edge edge) {
    const std::int64_t hundredths = std::max<std::int64_t>(t, 0);
    if (!chunk.layout)
        return chunk.offset_ms + hundredths * 10;
    const auto heard_at = static_cast<std::size_t>(hundredths) * (kSampleRate / 100);
    const std::size_t at = chunk_position(*chunk.layout, heard_at, edge);
    return chunk.offset_ms + static_cast<std::int64_t>(at * 1000 / kSampleRate);
}

void on_new_segments(whisper_context *, whisper_state *state, int new_count, void *data) {
    const auto &chunk = *static_cast<const Chunk *>(data);
    const int count = whisper_full_n_segments_from_state(state);
    for (int i = std::max(count - new_count, 0); i < count; ++i) {
        const char *text = whisper_full_get_segment_text_from_state(state, i);
        const std::int64_t t0 = whisper_full_get_segment_t0_from_state(state, i);
        const std::int64_t t1 = whisper_full_get_segment_t1_from_state(state, i);
        Segment segment{repair_utf8(text ? text : ""), file_ms(chunk, t0, Edge::Start),
                        file_ms(chunk, t1, Edge::End)};
        chunk.job->events->send(EngineEvent{chunk.job->job_id, EngineEvent::NewSegment{std::move(segment)}});
        request_repaint(*chunk.job->repaint);
    }
}

std::uint32_t to_permille(double fraction) {
    const float narrowed = std::clamp(static_cast<float>(fraction), 0.0f, 1.0f);
    return static_cast<std::uint32_t>(narrowed * 1000.0f);
}

// The share of the recogniser's work done once `heard` more samples of speech are heard, of this
// run's work: a resumed file's earlier part counts for none. The part of the file not looked at
// yet is expected to hold as much speech as the rest did; before any speech was found, the share
// of the time line (`file_fraction`) is all there is to go by.
double work_fraction(const WorkTally &work, double heard, double total_samples, double file_fraction) {
    const double rest = std::max(total_samples - work.before, 1.0); // what this run has to hear
    if (work.speech_found <= 0 || work.looked_at <= 0)
        return std::max((file_fraction * total_samples - work.before) / rest, 0.0);
    const double unseen = std::max(rest - work.looked_at, 0.0);
    return (work.heard + heard) / (work.speech_found + unseen * work.speech_found / work.looked_at);
}

// Writes both shares of the job: the file's time line reached (`position` samples into the chunk)
// and the recogniser's work done (`heard` samples of speech into the chunk).
void store_fractions(const Chunk &chunk, double position, double heard) {
    JobProgress &progress = *chunk.job->progress;
    const double total = std::max(chunk.total_samples, 1.0);
    const double file_fraction = (position + static_cast<double>(chunk.samples_done)) / total;
    store_progress(progress, to_permille(file_fraction));
    store_work(progress, to_permille(work_fraction(*chunk.work, heard, total, file_fraction)));
}

void on_progress(whisper_context *, whisper_state *, int percent, void *data) {
    const auto &chunk = *static_cast<const Chunk *>(data);
    if (!chunk.job->duration)
        return;
    const double done = std::clamp(percent, 0, 100) * static_cast<double>(chunk.length) / 100.0;
    if (!chunk.layout) {
        store_fractions(chunk, done, done);
        return;
    }
    const auto &layout = *chunk.layout;
    const double position =
        static_cast<double>(chunk_position(layout, static_cast<std::size_t>(done), Edge::Start));
    store_fractions(chunk, position,
                    done * static_cast<double>(layout.speech) /
                        std::max(static_cast<double>(layout.length), 1.0));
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
    whisper_vad_context *detector = job.detector;
    WorkTally work;
    auto to_skip = static_cast<std::uint64_t>(std::max<std::int64_t>(job.resume_ms, 0)) * kSampleRate / 1000;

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
            if (to_skip > 0) { // the buffer holds nothing else while skipping
                const auto dropped = std::min<std::uint64_t>(to_skip, buffer.size());
                buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(dropped));
                to_skip -= dropped;
                samples_done += dropped;
                work.before += static_cast<double>(dropped);
                any_chunk = any_chunk || dropped > 0; // heard before: sound, even with none left now
            }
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
                    total_samples, take_front(buffer, length, !ended),
                    nullptr,       &work};
        // Only the speech goes to the recogniser, laid end to end.
        std::optional<SpeechLayout> layout;
        if (detector) {
            auto found = find_speech(*detector, chunk.samples.data(), length, job.progress->stop);
            if (auto *failure = std::get_if<DetectionFailure>(&found)) {
                if (*failure == DetectionFailure::Stopped)
                    return RecognitionEnd::Stopped;
                detector = nullptr;
                if (job.detector_failed)
                    job.detector_failed("the speech detector failed");
            } else {
                layout = lay_out_speech(std::get<std::vector<SampleSpan>>(found));
                chunk.samples = gather_speech(*layout, chunk.samples.data());
                chunk.length = layout->length;
                chunk.layout = &*layout;
            }
        }
        const std::size_t speech = layout ? layout->speech : length;
        work.looked_at += static_cast<double>(length);
        work.speech_found += static_cast<double>(speech);
        if (layout && job.duration) // skipped silence at the chunk's start counts at once
            store_fractions(chunk,
                            layout->pieces.empty() ? static_cast<double>(length)
                                                   : static_cast<double>(layout->pieces.front().from),
                            0.0);

        const bool detecting = !language.has_value();
        const bool heard = chunk.length > 0;
        if (heard) {
            const int result = recognise_chunk(context, state, chunk, language);
            if (job.progress->stop.load())
                return RecognitionEnd::Stopped;
            if (result != 0)
                return JobError{JobError::Kind::Other, recognition_error_text(result)};
        } else if (job.progress->stop.load()) {
            return RecognitionEnd::Stopped;
        }
        if (detecting && heard) {
            if (const char *code = whisper_lang_str(whisper_full_lang_id_from_state(&state))) {
                language = code;
                job.events->send(EngineEvent{job.job_id, EngineEvent::LanguageDetected{*language}});
            }
        }
        samples_done += length;
        work.heard += static_cast<double>(speech);
        if (job.duration) {
            const double fraction = std::min(static_cast<double>(samples_done) / total_samples, 1.0);
            store_progress(*job.progress, static_cast<std::uint32_t>(fraction * 1000.0));
            store_work(*job.progress, to_permille(work_fraction(work, 0.0, total_samples, fraction)));
        }
        any_chunk = true;
    }
    if (!any_chunk)
        return JobError{JobError::Kind::NoSound, {}};
    return RecognitionEnd::Completed;
}

} // namespace parlowen

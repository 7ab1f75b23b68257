// parlowen-cli: transcribes files with the same worker as the window, printing one JSON object per
// line for every event, for scripts and for testing the engine from outside.
//
//   parlowen-cli [--model small|large|PATH] [--language auto|CODE] [--save txt|srt|vtt]...
//                [--keep-silence] FILE...
//   parlowen-cli [...] [--files-from LIST [--null]] [--shard K/N] [--output-dir DIR [--base FOLDER]]
//                [--skip-done] [--threads N] [FILE...]
//   parlowen-cli --help
//
// Only what the speech detector hears as speech is transcribed, unless --keep-silence is given.
// When the detector cannot be used, {"event":"notice","message":...} says so once and every file
// is transcribed whole.
//
// --save (repeatable) saves each completed transcript as the window's Save buttons do: a new file
// beside the media file ("Talk.srt", then "Talk (2).srt", ...), or in the Documents folder when
// that fails, and prints {"event":"saved","path":...} after the file's "finished" line, or
// {"event":"save_failed","message":...}. A file that was cancelled or failed saves nothing, nor
// does one in which no speech was heard.
//
// Every "finished" line names its file, as "started" does: a file that fails before it starts
// has no "started" line.
//
// Exit status: 0 when every file completed (and saved), 1 when any did not or the model is missing
// or unusable, 2 for a usage error. Ctrl+C acts as the Stop button: the current file ends as
// "cancelled" and no further file starts; a second Ctrl+C ends the program at once. A model that
// will not load ends the run as it ends the window's batch; it is removed only when it is the
// catalogue's own file, so that the window downloads it again, and never when it was named with
// --model PATH.
//
// The batch options (cli/batch.h) make the run a batch: a list of files, one task's share of it,
// outputs under fixed names that appear whole or not at all, files already done passed over, and
// a summary line at the end. SIGTERM, which a cluster's scheduler sends at a time limit, acts as
// Ctrl+C does.

#include "cli/batch.h"
#include "engine/recognizer.h"
#include "engine/save.h"
#include "engine/worker.h"
#include "model/catalogue.h"
#include "model/model_file.h"
#include "util/path_text.h"
#include "util/platform_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

namespace parlowen {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char *kUsage =
    "usage: parlowen-cli [--model small|large|PATH] [--language auto|CODE] [--save txt|srt|vtt]...\n"
    "                    [--keep-silence] FILE...\n"
    "       parlowen-cli [options] --files-from LIST [--shard K/N] [--output-dir DIR] [--skip-done]\n";

// Follows the first line, platform_text(PlatformText::CliHelpLead).
constexpr const char *kHelp =
    "prints one JSON object per line for every event (started, language, segment, finished).\n"
    "\n"
    "  --model small|large  the speech model that the window downloads (default: small)\n"
    "  --model PATH         a whisper.cpp model file\n"
    "  --language CODE      the spoken language, e.g. en or de (default: auto, detected)\n"
    "  --save txt|srt|vtt   save each completed transcript beside its file; may be repeated\n"
    "  --keep-silence       transcribe silence and music too (skipped by default)\n"
    "  --                   every further argument is a file\n"
    "  --help               show this text\n"
    "\n"
    "Exit status: 0 when every file was transcribed (and saved), 1 when any was not or the model\n"
    "is missing or unusable, 2 for a usage error. Ctrl+C stops the current file and the run.\n";

// How a finished batch went, for its summary line.
struct BatchTally {
    std::size_t done = 0;      // transcribed and saved
    std::size_t skipped = 0;   // done before (--skip-done)
    std::size_t failed = 0;    // failed, or never tried after the model failed
    std::size_t cancelled = 0; // stopped, or never started after a stop
    double audio_seconds = 0;  // of the files done
};

struct Options {
    ModelKind kind = ModelKind::Small;
    std::optional<std::filesystem::path> model_path; // --model PATH
    std::optional<std::string> language;             // absent: detect
    std::vector<ExportFormat> save_formats;          // --save, each once, in the order given
    std::vector<std::filesystem::path> files;
    BatchOptions batch;
    bool skip_silence = true; // --keep-silence clears it
};

// Gives the options, or an error text for a usage error.
std::variant<Options, std::string> parse_arguments(const std::vector<std::string> &args) {
    Options options;
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (only_files || arg.rfind("--", 0) != 0) {
            options.files.push_back(path_from_argument(arg)); // arguments are UTF-8 on every system
        } else if (arg == "--") {
            only_files = true;
        } else if (arg == "--keep-silence") {
            options.skip_silence = false;
        } else if (arg == "--save") {
            if (i + 1 == args.size() || args[i + 1].empty())
                return arg + " needs a value";
            const std::string &value = args[++i];
            const auto format = export_format_from_extension(value);
            if (!format)
                return "--save takes txt, srt or vtt, not " + value;
            if (std::find(options.save_formats.begin(), options.save_formats.end(), *format) ==
                options.save_formats.end())
                options.save_formats.push_back(*format);
        } else if (arg == "--model" || arg == "--language") {
            if (i + 1 == args.size() || args[i + 1].empty())
                return arg + " needs a value";
            const std::string &value = args[++i];
            if (arg == "--language") {
                if (value == "auto")
                    options.language.reset();
                else if (is_known_language(value))
                    options.language = value;
                else
                    return "unknown language code: " + value;
            } else if (value == "small" || value == "large") {
                options.kind = model_kind_from_setting(value);
                options.model_path.reset();
            } else {
                options.model_path = path_from_utf8(value);
            }
        } else if (auto taken = take_batch_option(args, i, options.batch); !std::get_if<bool>(&taken)) {
            return std::get<std::string>(taken);
        } else if (!std::get<bool>(taken)) {
            return "unknown option: " + arg;
        }
    }
    if (options.files.empty() && !options.batch.files_from)
        return "no file named";
    if (auto error = check_batch_options(options.batch, !options.save_formats.empty()))
        return *error;
    return options;
}

// The JobProgress of the file being transcribed, for the Ctrl+C handler. Only lock-free atomic
// loads and stores happen in the handler.
std::atomic<JobProgress *> g_current_progress{nullptr};
std::atomic<bool> g_interrupted{false};

extern "C" void on_interrupt(int signal) {
    g_interrupted.store(true);
    if (JobProgress *progress = g_current_progress.load())
        progress->stop.store(true);
    std::signal(signal, SIG_DFL); // a second Ctrl+C ends the program at once
}

std::string outcome_name(JobOutcome::Kind kind) {
    switch (kind) {
    case JobOutcome::Kind::Completed: return "completed";
    case JobOutcome::Kind::Cancelled: return "cancelled";
    case JobOutcome::Kind::Error: return "error";
    }
    return {};
}

// The model a run uses, and whether it is the catalogue's own file (which may be removed).
struct ModelChoice {
    std::filesystem::path path;
    bool catalogues_own = false;
};

// The words for a model that cannot be used, fit for a command line: which file, and what was
// done about it.
std::string unusable_model_text(const ModelChoice &model) {
    std::string text = "The speech model " + model.path.string() + " wouldn't load";
    if (model.catalogues_own)
        text += ", so it was removed. Open Parlowen and transcribe once to download it again.";
    else
        text += ".";
    return text;
}

void remove_if_catalogues_own(const ModelChoice &model, ModelKind kind) {
    if (model.catalogues_own)
        delete_model(kind);
}

void print_line(const Json &line) {
    // Invalid UTF-8 in a file name is replaced rather than failing the whole line.
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

// The text heard in one file, grouped as the window groups it.
struct Heard {
    std::optional<double> duration; // seconds
    std::vector<Segment> segments;
    std::vector<Paragraph> paragraphs;
    ParagraphTail paragraph_tail;
    Corrections corrections; // none: nothing is corrected here
};

// Prints the events of one file and gives its outcome, with its error when it failed; `heard`
// collects its segments.
JobOutcome print_events(Receiver<EngineEvent> &events, const std::filesystem::path &file,
                        const ModelChoice &model, Heard &heard) {
    while (auto event = events.receive()) {
        if (auto *started = std::get_if<EngineEvent::Started>(&event->value)) {
            heard.duration = started->duration;
            print_line({{"event", "started"},
                        {"file", file.string()},
                        {"duration", started->duration ? Json(*started->duration) : Json(nullptr)}});
        } else if (auto *language = std::get_if<EngineEvent::LanguageDetected>(&event->value)) {
            print_line({{"event", "language"}, {"code", language->language_code}});
        } else if (auto *segment = std::get_if<EngineEvent::NewSegment>(&event->value)) {
            print_line({{"event", "segment"},
                        {"start_ms", segment->segment.start_ms},
                        {"end_ms", segment->segment.end_ms},
                        {"text", segment->segment.text}});
            append_segment(heard, segment->segment);
        } else if (auto *kept = std::get_if<EngineEvent::SilenceKept>(&event->value)) {
            print_line({{"event", "notice"}, {"message", silence_kept_text(kept->reason)}});
        } else if (auto *finished = std::get_if<EngineEvent::Finished>(&event->value)) {
            const JobOutcome &outcome = finished->outcome;
            Json message = nullptr;
            if (outcome.kind == JobOutcome::Kind::Error)
                message = outcome.error.kind == JobError::Kind::ModelLoadFailed
                              ? unusable_model_text(model)
                              : job_error_text(outcome.error);
            // The file is named again: one that fails before it starts has no "started" line.
            print_line({{"event", "finished"},
                        {"file", file.string()},
                        {"outcome", outcome_name(outcome.kind)},
                        {"message", message}});
            return outcome;
        }
    }
    return {JobOutcome::Kind::Error, {JobError::Kind::Other, {}}}; // the worker went away; never expected
}

// Saves a completed file's transcript in each format asked for; false when a save failed.
bool save_transcripts(const std::filesystem::path &file, const Heard &heard,
                      const std::vector<ExportFormat> &formats) {
    if (heard.paragraphs.empty())
        return true; // no speech: nothing to save, as in the window
    // The folder of a bare file name is the working directory, not "none".
    std::error_code ec;
    std::filesystem::path media = std::filesystem::absolute(file, ec);
    if (ec)
        media = file;
    bool all_saved = true;
    for (ExportFormat format : formats) {
        auto saved = save_transcript_file(media, format, heard.segments, heard.paragraphs);
        if (auto *done = std::get_if<SavedFile>(&saved)) {
            Json line = {{"event", "saved"}, {"path", done->path.string()}};
            if (!done->note.empty())
                line["note"] = done->note;
            print_line(line);
        } else {
            print_line({{"event", "save_failed"}, {"message", std::get<SaveError>(saved).message}});
            all_saved = false;
        }
    }
    return all_saved;
}

// Saves a completed file's transcript of a batch in each format asked for, under the names its
// stem gives, each whole or not at all; a file without speech saves the format's empty file, so
// that it counts as done. False when a save failed.
bool save_batch_outputs(const std::filesystem::path &stem, const Heard &heard,
                        const std::vector<ExportFormat> &formats) {
    bool all_saved = true;
    for (ExportFormat format : formats) {
        const auto path = output_path(stem, format);
        if (auto error = save_transcript_to(path, format, heard.segments, heard.paragraphs)) {
            print_line({{"event", "save_failed"}, {"message", error->message}});
            all_saved = false;
        } else {
            print_line({{"event", "saved"}, {"path", path_to_utf8(path)}});
        }
    }
    return all_saved;
}

// The files of the run, and in a batch where each one's outputs go; false (with the reason
// printed) when the list cannot be read.
bool plan_files(const Options &options, std::vector<std::filesystem::path> &files,
                std::vector<OutputStem> &stems) {
    files = options.files;
    if (!options.batch.is_batch())
        return true;
    if (options.batch.files_from) {
        auto listed = read_file_list(*options.batch.files_from, options.batch.null_separated);
        if (auto *error = std::get_if<std::string>(&listed)) {
            std::cerr << "parlowen-cli: " << *error << '\n';
            return false;
        }
        auto &more = std::get<std::vector<std::filesystem::path>>(listed);
        files.insert(files.end(), more.begin(), more.end());
    }
    files = distinct_files(files);
    // The names come from the whole list, so that every task's share is named alike.
    stems = output_stems(files, options.batch.output_dir, options.batch.base);
    if (options.batch.shard) {
        std::vector<std::filesystem::path> own_files;
        std::vector<OutputStem> own_stems;
        for (std::size_t i : files_of_shard(files, *options.batch.shard)) {
            own_files.push_back(files[i]);
            own_stems.push_back(stems[i]);
        }
        files = std::move(own_files);
        stems = std::move(own_stems);
    }
    return true;
}

void print_summary(const BatchTally &tally, std::chrono::steady_clock::duration wall) {
    const auto rounded = [](double value) { return std::round(value * 1000.0) / 1000.0; };
    print_line({{"event", "summary"},
                {"done", tally.done},
                {"skipped", tally.skipped},
                {"failed", tally.failed},
                {"cancelled", tally.cancelled},
                {"audio_hours", rounded(tally.audio_seconds / 3600.0)},
                {"wall_seconds", rounded(std::chrono::duration<double>(wall).count())}});
    if (tally.failed > 0)
        std::cerr << "parlowen-cli: some failed: " << tally.failed
                  << " file(s); running the same command with "
                  << "--skip-done again retries only what is missing\n";
}

// True when "--help" comes before any "--".
bool asks_for_help(const std::vector<std::string> &args) {
    const auto end = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin(), end, "--help") != end;
}

int run(const std::vector<std::string> &args) {
    if (asks_for_help(args)) {
        std::cout << kUsage << '\n' << platform_text(PlatformText::CliHelpLead) << kHelp << kBatchHelp;
        return 0;
    }
    auto parsed = parse_arguments(args);
    if (auto *error = std::get_if<std::string>(&parsed)) {
        std::cerr << "parlowen-cli: " << *error << '\n' << kUsage;
        return 2;
    }
    const Options options = std::get<Options>(std::move(parsed));

    if (!options.model_path && !check_model_file(options.kind)) {
        std::cerr << "parlowen-cli: the " << model_info(options.kind).setting << " model is not installed ("
                  << model_file(options.kind).string()
                  << "); open Parlowen and transcribe once to download it, or name a model file with --model "
                     "PATH\n";
        return 1;
    }
    const ModelChoice model{options.model_path.value_or(model_file(options.kind)), !options.model_path};
    // A model that cannot be used fails the run before any file is opened, with the reason, rather
    // than once per file.
    if (auto fault = inspect_model_file(model.path)) {
        std::cerr << "parlowen-cli: " << unusable_model_text(model) << " (" << fault->reason << ")\n";
        remove_if_catalogues_own(model, options.kind);
        return 1;
    }
    const ModelLocator locate = [path = model.path](ModelKind) { return path; };
    const auto began = std::chrono::steady_clock::now();
    const bool batch = options.batch.is_batch();
    std::vector<std::filesystem::path> files;
    std::vector<OutputStem> stems; // in a batch, one per file
    if (!plan_files(options, files, stems))
        return 1;

    auto [request_tx, request_rx] = make_channel<EngineRequest>();
    auto [event_tx, event_rx] = make_channel<EngineEvent>();
    std::thread worker(run_worker_with_models, std::move(request_rx), std::move(event_tx), RepaintHandle{},
                       locate);
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);

    bool all_completed = true;
    BatchTally tally;
    std::size_t reached = 0;
    JobId id = 0;
    for (; reached < files.size(); ++reached) {
        const auto &file = files[reached];
        if (g_interrupted.load()) {
            all_completed = false;
            break;
        }
        const std::filesystem::path *stem =
            batch ? std::get_if<std::filesystem::path>(&stems[reached]) : nullptr;
        if (batch && !stem) {
            print_line({{"event", "finished"},
                        {"file", path_to_utf8(file)},
                        {"outcome", "error"},
                        {"message", std::get<std::string>(stems[reached])}});
            ++tally.failed;
            all_completed = false;
            continue;
        }
        if (stem && options.batch.skip_done && outputs_complete(*stem, options.save_formats)) {
            print_line({{"event", "skipped"}, {"file", path_to_utf8(file)}});
            ++tally.skipped;
            continue;
        }
        auto progress = std::make_shared<JobProgress>();
        g_current_progress.store(progress.get());
        if (g_interrupted.load()) // Ctrl+C between the check above and the store
            progress->stop.store(true);
        request_tx.send(EngineRequest{file, options.language, progress, id++, options.kind,
                                      options.skip_silence, options.batch.threads});
        Heard heard;
        const JobOutcome outcome = print_events(event_rx, file, model, heard);
        bool saved = true;
        if (outcome.kind == JobOutcome::Kind::Completed)
            saved = stem ? save_batch_outputs(*stem, heard, options.save_formats)
                         : save_transcripts(file, heard, options.save_formats);
        g_current_progress.store(nullptr);
        if (outcome.kind != JobOutcome::Kind::Completed || !saved)
            all_completed = false;
        if (outcome.kind == JobOutcome::Kind::Cancelled) {
            ++tally.cancelled;
        } else if (outcome.kind == JobOutcome::Kind::Error || !saved) {
            ++tally.failed;
        } else {
            ++tally.done;
            tally.audio_seconds += heard.duration.value_or(0.0);
        }
        if (outcome.kind == JobOutcome::Kind::Error &&
            outcome.error.kind == JobError::Kind::ModelLoadFailed) {
            remove_if_catalogues_own(model, options.kind);
            ++reached;
            break; // every further file would fail the same way
        }
    }
    if (reached < files.size())
        (g_interrupted.load() ? tally.cancelled : tally.failed) += files.size() - reached;

    request_tx = {}; // closing the channel ends the worker
    worker.join();
    if (batch)
        print_summary(tally, std::chrono::steady_clock::now() - began);
    return all_completed ? 0 : 1;
}

} // namespace
} // namespace parlowen

namespace {

int run_guarded(const std::vector<std::string> &args) {
    parlowen::install_failure_handlers();
    try {
        return parlowen::run(args);
    } catch (const std::exception &e) {
        std::cerr << "parlowen-cli: " << e.what() << '\n';
        return 1;
    }
}

} // namespace

#ifdef _WIN32
// Windows hands a program its arguments in UTF-16; the narrow argv holds them in the local code
// page, which loses every character outside it.
int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(parlowen::path_to_utf8(std::filesystem::path(argv[i])));
    return run_guarded(args);
}
#else
int main(int argc, char **argv) {
    return run_guarded(std::vector<std::string>(argv + 1, argv + argc));
}
#endif

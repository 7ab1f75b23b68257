// parlowen-cli: transcribes files with the same worker as the window, printing one JSON object per
// line for every event, for scripts and for testing the engine from outside.
//
//   parlowen-cli [--model small|large|PATH] [--language auto|CODE] [--save txt|srt|vtt]... FILE...
//   parlowen-cli --help
//
// --save (repeatable) saves each completed transcript as the window's Save buttons do: a new file
// beside the media file ("Talk.srt", then "Talk (2).srt", ...), or in the Documents folder when
// that fails, and prints {"event":"saved","path":...} after the file's "finished" line, or
// {"event":"save_failed","message":...}. A file that was cancelled or failed saves nothing, nor
// does one in which no speech was heard.
//
// Exit status: 0 when every file completed (and saved), 1 when any did not or the model is missing
// or unusable, 2 for a usage error. Ctrl+C acts as the Stop button: the current file ends as
// "cancelled" and no further file starts; a second Ctrl+C ends the program at once. A model that
// will not load ends the run as it ends the window's batch; it is removed only when it is the
// catalogue's own file, so that the window downloads it again, and never when it was named with
// --model PATH.

#include "engine/recognizer.h"
#include "engine/save.h"
#include "engine/worker.h"
#include "model/catalogue.h"
#include "model/model_file.h"
#include "util/path_text.h"
#include "util/platform_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

namespace parlowen {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char *kUsage =
    "usage: parlowen-cli [--model small|large|PATH] [--language auto|CODE] [--save txt|srt|vtt]... FILE...\n";

// Follows the first line, platform_text(PlatformText::CliHelpLead).
constexpr const char *kHelp =
    "prints one JSON object per line for every event (started, language, segment, finished).\n"
    "\n"
    "  --model small|large  the speech model that the window downloads (default: small)\n"
    "  --model PATH         a whisper.cpp model file\n"
    "  --language CODE      the spoken language, e.g. en or de (default: auto, detected)\n"
    "  --save txt|srt|vtt   save each completed transcript beside its file; may be repeated\n"
    "  --                   every further argument is a file\n"
    "  --help               show this text\n"
    "\n"
    "Exit status: 0 when every file was transcribed (and saved), 1 when any was not or the model\n"
    "is missing or unusable, 2 for a usage error. Ctrl+C stops the current file and the run.\n";

struct Options {
    ModelKind kind = ModelKind::Small;
    std::optional<std::filesystem::path> model_path; // --model PATH
    std::optional<std::string> language;             // absent: detect
    std::vector<ExportFormat> save_formats;          // --save, each once, in the order given
    std::vector<std::filesystem::path> files;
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
        } else {
            return "unknown option: " + arg;
        }
    }
    if (options.files.empty())
        return "no file named";
    return options;
}

// The JobProgress of the file being transcribed, for the Ctrl+C handler. Only lock-free atomic
// loads and stores happen in the handler.
std::atomic<JobProgress *> g_current_progress{nullptr};
std::atomic<bool> g_interrupted{false};

extern "C" void on_interrupt(int) {
    g_interrupted.store(true);
    if (JobProgress *progress = g_current_progress.load())
        progress->stop.store(true);
    std::signal(SIGINT, SIG_DFL); // a second Ctrl+C ends the program at once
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
    std::vector<Segment> segments;
    std::vector<Paragraph> paragraphs;
    ParagraphTail paragraph_tail;
};

// Prints the events of one file and gives its outcome, with its error when it failed; `heard`
// collects its segments.
JobOutcome print_events(Receiver<EngineEvent> &events, const std::filesystem::path &file,
                        const ModelChoice &model, Heard &heard) {
    while (auto event = events.receive()) {
        if (auto *started = std::get_if<EngineEvent::Started>(&event->value)) {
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
        } else if (auto *finished = std::get_if<EngineEvent::Finished>(&event->value)) {
            const JobOutcome &outcome = finished->outcome;
            Json message = nullptr;
            if (outcome.kind == JobOutcome::Kind::Error)
                message = outcome.error.kind == JobError::Kind::ModelLoadFailed
                              ? unusable_model_text(model)
                              : job_error_text(outcome.error);
            print_line(
                {{"event", "finished"}, {"outcome", outcome_name(outcome.kind)}, {"message", message}});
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
        if (auto *path = std::get_if<std::filesystem::path>(&saved)) {
            print_line({{"event", "saved"}, {"path", path->string()}});
        } else {
            print_line({{"event", "save_failed"}, {"message", std::get<SaveError>(saved).message}});
            all_saved = false;
        }
    }
    return all_saved;
}

// True when "--help" comes before any "--".
bool asks_for_help(const std::vector<std::string> &args) {
    const auto end = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin(), end, "--help") != end;
}

int run(const std::vector<std::string> &args) {
    if (asks_for_help(args)) {
        std::cout << kUsage << '\n' << platform_text(PlatformText::CliHelpLead) << kHelp;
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

    auto [request_tx, request_rx] = make_channel<EngineRequest>();
    auto [event_tx, event_rx] = make_channel<EngineEvent>();
    std::thread worker(run_worker_with_models, std::move(request_rx), std::move(event_tx), RepaintHandle{},
                       locate);
    std::signal(SIGINT, on_interrupt);

    bool all_completed = true;
    JobId id = 0;
    for (const auto &file : options.files) {
        if (g_interrupted.load()) {
            all_completed = false;
            break;
        }
        auto progress = std::make_shared<JobProgress>();
        g_current_progress.store(progress.get());
        if (g_interrupted.load()) // Ctrl+C between the check above and the store
            progress->stop.store(true);
        request_tx.send(EngineRequest{file, options.language, progress, id++, options.kind});
        Heard heard;
        const JobOutcome outcome = print_events(event_rx, file, model, heard);
        if (outcome.kind == JobOutcome::Kind::Completed &&
            !save_transcripts(file, heard, options.save_formats))
            all_completed = false;
        g_current_progress.store(nullptr);
        if (outcome.kind != JobOutcome::Kind::Completed)
            all_completed = false;
        if (outcome.kind == JobOutcome::Kind::Error &&
            outcome.error.kind == JobError::Kind::ModelLoadFailed) {
            remove_if_catalogues_own(model, options.kind);
            break; // every further file would fail the same way
        }
    }

    request_tx = {}; // closing the channel ends the worker
    worker.join();
    return all_completed ? 0 : 1;
}

} // namespace
} // namespace parlowen

namespace {

int run_guarded(const std::vector<std::string> &args) {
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

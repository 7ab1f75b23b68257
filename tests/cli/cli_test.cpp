// parlowen-cli from outside: its output lines, exit status and Ctrl+C.

#include "../support/process.h"
#include "../support/test_env.h"
#include "fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>

namespace parlowen {
namespace {

namespace fx = fixtures;
using Json = nlohmann::json;

// Runs the built command-line program as a child process and checks what it leaves behind: JSON
// lines on standard output, messages on standard error, the exit status and files on disk. Most
// tests collect a whole run and pass its output through parse_lines and then events_of to check
// the order of events; those that need standard error, a chosen input, a time limit or a signal
// hold a ChildProcess instead. Status 0 means that the run succeeded, 1 that a file or the model
// failed or the run was cancelled, and 2 that the arguments were wrong.
const std::string kCli = std::string(PARLOWEN_BINARY_DIR) + "/parlowen-cli";

// Splits at line breaks and parses each piece on its own; a line that isn't valid JSON throws and
// fails the calling test. Empty output gives an empty list.
std::vector<Json> parse_lines(const std::string &output) {
    std::vector<Json> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(Json::parse(output.substr(start, end - start)));
    // `start` stands just after the last line break, so it equals the size only when no unfinished
    // line follows.
    EXPECT_EQ(start, output.size()) << "every line ends with a line break";
    return lines;
}

// Runs parlowen-cli with `args` and its standard input read from `input`, waiting at most
// `limit` for it to end (it is killed then). Gives its exit code (-1 when it did not end) and output.
std::pair<int, std::string> run_cli(const std::vector<std::string> &args, const std::filesystem::path &input,
                                    std::chrono::seconds limit = std::chrono::seconds(120)) {
    std::vector<std::string> argv{kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ChildProcess cli(argv, {}, test::Streams{true, false, -1, input.string()});
    const auto output = cli.read_all_within(limit); // the program closes its output only as it ends
    if (!output)
        return {-1, {}};
    // The output has closed by now, so this wait only collects the status. A death by signal is
    // turned into -1 too, so that a crash can't pass for an ordinary exit code.
    const auto status = cli.wait_exit(limit);
    return {status && !cli.ended_by_signal() ? *status : -1, *output};
}

// Reduces the lines to their event names, so that a test can compare the order of a run in one
// step. A line without an event throws.
std::vector<std::string> events_of(const std::vector<Json> &lines) {
    std::vector<std::string> events;
    for (const auto &line : lines)
        events.push_back(line.at("event"));
    return events;
}

TEST(CliTest, PrintsEveryEventAndFailsWhenAnyFileFails) {
    const auto result = fx::run_command({kCli, "--keep-silence", "--model", fx::tiny_model().string(),
                                         fx::stereo_mp3().string(), fx::text_named_mp3().string(),
                                         fx::video_with_sound().string()});
    EXPECT_EQ(result.exit_code, 1);
    const auto lines = parse_lines(result.output);
    // The first four lines belong to the sound file, the fifth to the text file and the last four
    // to the video. The text file has no "started" line because it fails before its transcription
    // begins, and the run still goes on to the video.
    ASSERT_EQ(events_of(lines),
              (std::vector<std::string>{"started", "segment", "language", "finished", "finished", "started",
                                        "segment", "language", "finished"}));
    EXPECT_EQ(lines[0].at("file"), fx::stereo_mp3().string());
    EXPECT_NEAR(lines[0].at("duration").get<double>(), 10.0, 0.1);
    // The comparison is of the whole object, so an extra key would fail it as well. The text keeps
    // the leading space that the model gives it.
    EXPECT_EQ(lines[1],
              (Json{{"event", "segment"}, {"start_ms", 0}, {"end_ms", 2000}, {"text", " Hello world."}}));
    EXPECT_EQ(lines[2].at("code"), "en");
    EXPECT_EQ(lines[3], (Json{{"event", "finished"},
                              {"file", fx::stereo_mp3().string()},
                              {"outcome", "completed"},
                              {"message", nullptr}}));
    EXPECT_EQ(lines[4].at("outcome"), "error");
    EXPECT_EQ(lines[4].at("message"),
              "This computer can't read the sound in this file. It may be damaged, or in a "
              "format that isn't supported.");
    EXPECT_EQ(lines[8].at("outcome"), "completed");
    // Parsed objects sort their keys, so the order in which they were printed shows only in the
    // raw text.
    EXPECT_EQ(result.output.find("{\"event\":\"started\",\"file\":"), 0u) << "keys in the documented order";

    // A language given anywhere holds for every file: nothing is detected.
    const auto german = fx::run_command({kCli, fx::stereo_mp3().string(), "--language", "de", "--model",
                                         fx::tiny_model().string(), "--keep-silence"});
    EXPECT_EQ(german.exit_code, 0);
    EXPECT_EQ(events_of(parse_lines(german.output)),
              (std::vector<std::string>{"started", "segment", "finished"}));
}

TEST(CliTest, SkipsSilenceAndMusicUnlessAskedToKeepThem) {
    const auto skipped =
        fx::run_command({kCli, "--model", fx::tiny_model().string(), fx::silence_noise_music().string()});
    EXPECT_EQ(skipped.exit_code, 0);
    // With nothing transcribed there is neither a segment nor a language line, yet the file counts
    // as completed and the status is 0.
    EXPECT_EQ(events_of(parse_lines(skipped.output)), (std::vector<std::string>{"started", "finished"}));
    const auto kept = fx::run_command(
        {kCli, "--keep-silence", "--model", fx::tiny_model().string(), fx::silence_noise_music().string()});
    EXPECT_EQ(kept.exit_code, 0);
    EXPECT_EQ(events_of(parse_lines(kept.output)),
              (std::vector<std::string>{"started", "segment", "segment", "language", "finished"}));
}

TEST(CliTest, UsageErrorsPrintNothing) {
    // Some entries use options that other tests accept, but without their companion: "--model
    // small" names no file, "--skip-done" comes without "--save" and "--base" without
    // "--output-dir". No test creates a.mp3 here: status 2 with no "finished" line shows that the
    // arguments are judged before the file is tried.
    const std::vector<std::vector<std::string>> usage_errors{
        {},
        {"--model"},
        {"--language", "xx", "a.mp3"},
        {"--language", "english", "a.mp3"},
        {"--fast", "a.mp3"},
        {"--model", "small"},
        {"--save", "pdf", "a.mp3"},
        {"a.mp3", "--save"},
        {"--shard", "2/2", "a.mp3"},
        {"--shard", "1", "a.mp3"},
        {"--threads", "0", "a.mp3"},
        {"--files-from"},
        {"--skip-done", "a.mp3"},
        {"--save", "srt", "--base", "/", "a.mp3"},
    };
    for (const auto &args : usage_errors) {
        std::vector<std::string> argv{kCli};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = fx::run_command(argv);
        EXPECT_EQ(result.exit_code, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(result.output, "");
    }
}

TEST(CliTest, SmallAndLargeAreTheCataloguesModelsAndNeverDownloaded) {
    // A data folder whose small model is the full-length tiny model.
    const ScopedDataFolder data;
    // The runs below get no environment of their own and find this folder through what they
    // inherit, so `data` must live until both have ended.
    test::put_small_model(data.root(), fx::tiny_model_full_length());
    const auto found =
        fx::run_command({kCli, "--keep-silence", "--model", "small", fx::stereo_mp3().string()});
    const auto missing = fx::run_command({kCli, "--model", "large", fx::stereo_mp3().string()});
    EXPECT_EQ(found.exit_code, 0);
    EXPECT_NE(found.output.find("\"text\":\" Hello world.\""), std::string::npos);
    EXPECT_EQ(missing.exit_code, 1);
    // A missing model ends the run before the first file, so not even a "finished" line is
    // printed.
    EXPECT_EQ(missing.output, "");
    // Counts the entries of the models folder: the small model is the one expected, and a partly
    // downloaded file would be a second.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.root() / "Parlowen" / "models"), {}), 1)
        << "nothing was downloaded";
}

TEST(CliTest, OnlyTheNamedLocalFilesAreRead) {
    const auto dir = make_temp_folder("parlowen-cli-names-");
    // The colons make the start of this name look like a protocol prefix, but it is an ordinary
    // file and must be read as one.
    const auto colon = dir / "Meeting:2024-05-01T10:30:00.mp3";
    std::filesystem::copy_file(fx::stereo_mp3(), colon);
    // Opening a FIFO for reading blocks until something writes to it, and nothing does here. The
    // program has to refuse it by its type, or the run would last until the time limit and give
    // -1.
    ASSERT_EQ(mkfifo((dir / "fifo.mp3").c_str(), 0600), 0);
    // Standard input holds a sound file, which "pipe:0.wav" would have read; "file:" + a path is
    // a relative name whose first folder is "file:", not the path.
    const auto [code, output] = run_cli({"--keep-silence", "--model", fx::tiny_model().string(), "--language",
                                         "en", (dir / "fifo.mp3").string(), colon.string(), "pipe:0.wav",
                                         "file:" + fx::stereo_mp3().string()},
                                        fx::stereo_mp3());
    EXPECT_EQ(code, 1);
    const auto lines = parse_lines(output);
    // One line for the FIFO, three for the file with colons, then one for each of the two prefixed
    // names. There is no language line because the language was given.
    ASSERT_EQ(events_of(lines), (std::vector<std::string>{"finished", "started", "segment", "finished",
                                                          "finished", "finished"}));
    // Each named: the files that fail before they start have no "started" line.
    const auto unreadable = [](const std::string &file) {
        return Json{{"event", "finished"},
                    {"file", file},
                    {"outcome", "error"},
                    {"message", "This computer can't read the sound in this file. It may be damaged, or "
                                "in a format that isn't supported."}};
    };
    EXPECT_EQ(lines[0], unreadable((dir / "fifo.mp3").string())) << "the FIFO, at once";
    EXPECT_EQ(lines[1].at("file"), colon.string());
    EXPECT_EQ(lines[3].at("outcome"), "completed");
    // Names from the command line are taken from the working directory, as every relative name is.
    EXPECT_EQ(lines[4], unreadable(std::filesystem::absolute("pipe:0.wav").string()));
    // The name doesn't begin with a slash, so `absolute` puts the working directory before it,
    // without needing the file to exist. The program inherits the same directory, which is why the
    // two paths agree.
    EXPECT_EQ(lines[5], unreadable(std::filesystem::absolute("file:" + fx::stereo_mp3().string()).string()));
    std::filesystem::remove_all(dir);
}

TEST(CliTest, AModelThatCannotBeUsedFailsTheRunAndOnlyTheCataloguesOwnIsRemoved) {
    const auto dir = make_temp_folder("parlowen-cli-models-");
    ASSERT_EQ(mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
    // The first 2048 bytes keep the start of a real model, so the failure comes from what is cut
    // off after it.
    write_file(dir / "cut.bin", read_file(fx::tiny_model()).substr(0, 2048));
    for (const auto &model : {dir, dir / "fifo.bin", dir / "cut.bin"}) {
        SCOPED_TRACE(model.string());
        test::ChildProcess cli({kCli, "--model", model.string(), fx::stereo_mp3().string()});
        EXPECT_EQ(cli.wait_exit(std::chrono::seconds(60)), 1) << "a clear failure, not a hang";
        // The message has to name the model's path, and it ends at "load." here: the longer form
        // that reports a removal is kept for the catalogue's model below.
        EXPECT_NE(cli.stderr_text().find("The speech model " + model.string() + " wouldn't load."),
                  std::string::npos)
            << cli.stderr_text();
        EXPECT_TRUE(std::filesystem::exists(model)) << "a model named on the command line stays";
    }

    // The catalogue's own model, of the right length and with the right signature but damaged, is
    // removed so that the window downloads it again.
    ScopedDataFolder data;
    const auto small = data.root() / "Parlowen" / "models" / "ggml-small-q5_1.bin";
    std::filesystem::create_directories(small.parent_path());
    write_file(small, "lmgg");
    // Growing the file fills the rest with zeros, so length and signature are both right and only
    // loading it can show the damage.
    std::filesystem::resize_file(small, 189'792'256);
    // No model is named, so the program takes the catalogue's small one by default.
    test::ChildProcess cli({kCli, fx::stereo_mp3().string()});
    EXPECT_EQ(cli.wait_exit(std::chrono::seconds(60)), 1);
    EXPECT_NE(
        cli.stderr_text().find("The speech model " + small.string() + " wouldn't load, so it was removed."),
        std::string::npos)
        << cli.stderr_text();
    EXPECT_FALSE(std::filesystem::exists(small));
    std::filesystem::remove_all(dir);
}

// How many cues the ffmpeg command reads and decodes from a subtitle file, or -1 when it refuses
// the file. The null muxer takes no subtitle stream of its own accord, so the cues are mapped and
// decoded into another subtitle format; the counts come from ffmpeg's own report.
int cues_read_by_ffmpeg(const std::filesystem::path &subtitles) {
    // The log lies beside the subtitles, so it goes when the caller removes its folder.
    const auto report = subtitles.string() + ".ffmpeg.log";
    // The lambda limits FFREPORT to this one run: the variable is put back before the log is read,
    // and later child processes don't inherit it. Level 40 is ffmpeg's verbose level, at which it
    // reports the packet and frame counts of each stream.
    const auto result = [&] {
        const ScopedEnvironment ffreport("FFREPORT", "file=" + report + ":level=40");
        return fx::run_command({"ffmpeg", "-nostdin", "-hide_banner", "-i", subtitles.string(), "-map", "0",
                                "-c:s", "ass", "-f", "null", "-"});
    }();
    // The matches point into the string that was searched, so `log` has to be a named variable
    // that lives as long as `m` is used.
    std::smatch m;
    const std::string log = read_file(report);
    // The order of the conditions matters, as the groups may be read only after a successful
    // search. Differing counts mean that some cue was read but not decoded, which is treated as a
    // refusal.
    if (result.exit_code != 0 ||
        !std::regex_search(
            log, m, std::regex(R"(\(subtitle\): (\d+) packets read \(\d+ bytes\); (\d+) frames decoded)")) ||
        m[1] != m[2])
        return -1;
    return std::stoi(m[1]);
}

TEST(CliTest, SavesEachCompletedTranscriptAsSubtitlesThatAReaderAccepts) {
    const auto folder = make_temp_folder("parlowen-cli-save-");
    const auto talk = folder / "Talk one.mp3";
    std::filesystem::copy_file(fx::silence_mp3(65), talk);
    const auto broken = folder / "broken.mp3";
    std::filesystem::copy_file(fx::text_named_mp3(), broken);
    // Takes the name the first output would have had, so that the program must choose another
    // without touching this file.
    write_file(folder / "Talk one.srt", "an earlier file\n");

    const auto result = fx::run_command({kCli, "--keep-silence", "--model", fx::tiny_model().string(),
                                         "--save", "srt", "--save", "vtt", talk.string(), broken.string()});
    EXPECT_EQ(result.exit_code, 1) << "the broken file did not complete";
    const auto lines = parse_lines(result.output);
    std::size_t segments = 0;
    std::vector<Json> after_finished;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        segments += lines[i].at("event") == "segment";
        // Keeps the line that follows each "finished" line, or a null value when it was the last,
        // to show whether a save came after it.
        if (lines[i].at("event") == "finished")
            after_finished.push_back(i + 1 < lines.size() ? lines[i + 1] : Json());
    }
    ASSERT_EQ(after_finished.size(), 2u);
    ASSERT_GE(segments, 2u);
    EXPECT_EQ(after_finished[0],
              (Json{{"event", "saved"}, {"path", (folder / "Talk one (2).srt").string()}}));
    EXPECT_EQ(after_finished[1], Json()) << "a failed file saves nothing";
    // The failed file's "finished" line is the last one, so the line before it is the second save
    // of the first file. Only the .srt name was taken, so the .vtt needs no number.
    EXPECT_EQ(lines.at(lines.size() - 2),
              (Json{{"event", "saved"}, {"path", (folder / "Talk one.vtt").string()}}));
    EXPECT_EQ(read_file(folder / "Talk one.srt"), "an earlier file\n");

    const std::string srt = read_file(folder / "Talk one (2).srt");
    const std::string vtt = read_file(folder / "Talk one.vtt");
    // The two formats differ in more than their header: SRT numbers its cues, ends lines with a
    // carriage return and line feed and writes a comma before the milliseconds, while the VTT has
    // no numbers here, plain line feeds and a point. Both drop the leading space of the segment's
    // text.
    const std::string srt_start = "1\r\n00:00:00,000 --> 00:00:02,000\r\nHello world.\r\n\r\n2\r\n";
    const std::string vtt_start = "WEBVTT\n\n00:00:00.000 --> 00:00:02.000\nHello world.\n\n00:";
    EXPECT_EQ(srt.substr(0, srt_start.size()), srt_start);
    EXPECT_EQ(vtt.substr(0, vtt_start.size()), vtt_start);
    EXPECT_EQ(cues_read_by_ffmpeg(folder / "Talk one (2).srt"), static_cast<int>(segments));
    EXPECT_EQ(cues_read_by_ffmpeg(folder / "Talk one.vtt"), static_cast<int>(segments));
    std::filesystem::remove_all(folder);
}

// The files of a folder tree, relative to it, one per line, in order.
std::string files_under(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(folder).string());
    // Directory iteration has no set order, so the names are sorted before they are compared with
    // a fixed text. Folders themselves are not listed.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto &name : names)
        text += name + "\n";
    return text;
}

TEST(CliTest, ABatchPassesOverWholeOutputsOnlyAndGoesOnAfterAFailure) {
    const auto folder = make_temp_folder("parlowen-cli-batch-");
    const auto archive = folder / "archive";
    const auto out = folder / "out";
    std::filesystem::create_directories(archive / "2024");
    std::filesystem::copy_file(fx::stereo_mp3(), archive / "2024" / "cut short.mp3");
    std::filesystem::copy_file(fx::stereo_mp3(), archive / "done.mp3");
    std::filesystem::copy_file(fx::text_named_mp3(), archive / "broken.mp3");
    // A task killed while saving left a temporary file with half a transcript; another file is done.
    std::filesystem::create_directories(out / "2024");
    write_file(out / "2024" / ".cut short.srt.0123456789abcdef.partial", "1\r\n00:00:00,000 --> 00:0");
    write_file(out / "done.srt", "done before\n");
    write_file(out / "done.vtt", "done before\n");
    // Relative names, a line ending written on Windows and a name given twice.
    write_file(folder / "list", "archive/2024/cut short.mp3\r\narchive/done.mp3\n\narchive/broken.mp3\n" +
                                    (archive / "done.mp3").string() + "\n");
    // The test files hold a tone the scripted model speaks over, which the speech detector would skip.
    const std::vector<std::string> argv{kCli,
                                        "--keep-silence",
                                        "--model",
                                        fx::tiny_model().string(),
                                        "--files-from",
                                        "list",
                                        "--output-dir",
                                        out.string(),
                                        "--base",
                                        archive.string(),
                                        "--save",
                                        "srt",
                                        "--save",
                                        "vtt",
                                        "--skip-done",
                                        "--threads",
                                        "1"};
    // The list and the relative names in it are found from the working directory, which the
    // program inherits. This changes it for the whole test process, so it stays in place for both
    // runs and is changed again before the folder is removed.
    std::filesystem::current_path(folder);
    const auto first = fx::run_command(argv);
    EXPECT_EQ(first.exit_code, 1) << "the broken file failed";
    const auto lines = parse_lines(first.output);
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> started, skipped;
    for (const auto &line : lines) {
        if (line.at("event") == "started")
            started.push_back(line.at("file"));
        if (line.at("event") == "skipped")
            skipped.push_back(line.at("file"));
    }
    // The list gave a relative name, but the event carries the absolute path. The broken file is
    // absent because it fails before it starts.
    EXPECT_EQ(started, (std::vector<std::string>{(archive / "2024" / "cut short.mp3").string()}))
        << "a temporary file is not an output";
    EXPECT_EQ(skipped, (std::vector<std::string>{(archive / "done.mp3").string()}));
    EXPECT_EQ(lines.back().at("event"), "summary");
    // The list has four entries but the counts add up to three: done.mp3 was given once by a
    // relative and once by an absolute name, and counts as one file.
    EXPECT_EQ(lines.back().at("done"), 1);
    EXPECT_EQ(lines.back().at("skipped"), 1);
    EXPECT_EQ(lines.back().at("failed"), 1);
    EXPECT_EQ(lines.back().at("cancelled"), 0);
    // Only the transcribed file adds to the total: 10 s is about 0.0028 hours. Had the skipped one
    // been counted too, 20 s would give 0.0056, outside the tolerance.
    EXPECT_NEAR(lines.back().at("audio_hours").get<double>(), 10.0 / 3600, 0.001);
    // The earlier task's temporary file is neither used nor deleted, and the broken file leaves no
    // output.
    EXPECT_EQ(files_under(out), "2024/.cut short.srt.0123456789abcdef.partial\n2024/cut short.srt\n"
                                "2024/cut short.vtt\ndone.srt\ndone.vtt\n");
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the file.
    EXPECT_EQ(
        read_file(out / "2024" / "cut short.srt").rfind("1\r\n00:00:00,000 --> 00:00:02,000\r\nHello", 0),
        0u);
    EXPECT_EQ(read_file(out / "done.srt"), "done before\n");

    // Run again: only the file that failed is tried again.
    const auto again = fx::run_command(argv);
    std::filesystem::current_path(fx::fixtures_folder());
    EXPECT_EQ(again.exit_code, 1);
    const auto summary = parse_lines(again.output).back();
    EXPECT_EQ(summary.at("done"), 0);
    // The file finished by the first run now has both of its outputs and joins done.mp3. The
    // broken one has none, which is why it is tried again.
    EXPECT_EQ(summary.at("skipped"), 2);
    EXPECT_EQ(summary.at("failed"), 1);
    std::filesystem::remove_all(folder);
}

TEST(CliTest, RunsOnAProcessorWithoutAvx) {
    // Under qemu's emulation of a processor with SSE4.2 but no AVX, ggml must choose CPU code the
    // processor can run rather than end the program with an illegal instruction.
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's shadow memory does not run under qemu's emulation";
#endif
    const auto result = fx::run_command({"qemu-x86_64", "-cpu", "Nehalem", kCli, "--keep-silence", "--model",
                                         fx::tiny_model().string(), fx::stereo_mp3().string()});
    // Checked before the status below, because a missing emulator and an illegal instruction both
    // show up as -1, whereas a file that failed would give 1.
    ASSERT_NE(result.exit_code, -1)
        << "qemu-x86_64 missing (tools/setup --tests installs it), or a signal ended the run";
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("\"text\":\" Hello world.\""), std::string::npos) << result.output;
}

TEST(CliTest, CtrlCStopsTheCurrentFileAndTheRun) {
    const auto long_file = fx::silence_mp3(600);
    // A FIFO first: it fails at once, and the Ctrl+C that follows still acts on the next file.
    const auto fifo = make_temp_folder("parlowen-cli-fifo-") / "fifo.mp3";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The signal has to arrive in the middle of the run, so the lines are read as they come
    // instead of after the end.
    test::ChildProcess cli({kCli, "--keep-silence", "--model", fx::tiny_model().string(), fifo.string(),
                            long_file.string(), fx::stereo_mp3().string()},
                           {}, test::Streams{true, false, -1});
    std::vector<Json> lines;
    while (auto line = cli.read_line()) {
        lines.push_back(Json::parse(*line));
        // The third line is the first segment, after the FIFO's "finished" and the long file's
        // "started". The size passes 3 once, so a single signal is sent.
        if (lines.back().at("event") == "segment" && lines.size() == 3)
            kill(cli.pid(), SIGINT); // during the first of twenty windows' worth of chunks
    }
    const auto status = cli.wait_exit(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    // An unhandled SIGINT would end the process by its default action. Stopping in an orderly way
    // means a normal exit with status 1, after the "cancelled" line has been written.
    ASSERT_FALSE(cli.ended_by_signal()) << "ended by the signal instead of stopping";
    EXPECT_EQ(*status, 1);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].at("outcome"), "error") << "the FIFO";
    // Allows ten lines: the three before the signal, the closing "cancelled" line and up to six
    // that were still printed in between.
    EXPECT_LT(lines.size(), 11u) << "stopped long before the file's end";
    EXPECT_EQ(lines.back(), (Json{{"event", "finished"},
                                  {"file", long_file.string()},
                                  {"outcome", "cancelled"},
                                  {"message", nullptr}}));
    // Segment lines have no "file" key, so `value` gives an empty string for them where `at` would
    // throw.
    for (const auto &l : lines)
        EXPECT_NE(l.value("file", ""), fx::stereo_mp3().string()) << "no further file starts";
    std::filesystem::remove_all(fifo.parent_path());
}

} // namespace
} // namespace parlowen

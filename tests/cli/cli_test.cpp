// parlowen-cli from outside: its output lines, exit status and Ctrl+C.

#include "fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char **environ;

namespace parlowen {
namespace {

namespace fx = fixtures;
using Json = nlohmann::json;

const std::string kCli = std::string(PARLOWEN_BINARY_DIR) + "/parlowen-cli";

std::vector<Json> parse_lines(const std::string &output) {
    std::vector<Json> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(Json::parse(output.substr(start, end - start)));
    EXPECT_EQ(start, output.size()) << "every line ends with a line break";
    return lines;
}

std::vector<std::string> events_of(const std::vector<Json> &lines) {
    std::vector<std::string> events;
    for (const auto &line : lines)
        events.push_back(line.at("event"));
    return events;
}

TEST(CliTest, PrintsEveryEventAndFailsWhenAnyFileFails) {
    const auto result =
        fx::run_command({kCli, "--model", fx::tiny_model().string(), fx::stereo_mp3().string(),
                         fx::text_named_mp3().string(), fx::video_with_sound().string()});
    EXPECT_EQ(result.exit_code, 1);
    const auto lines = parse_lines(result.output);
    ASSERT_EQ(events_of(lines),
              (std::vector<std::string>{"started", "segment", "language", "finished", "finished", "started",
                                        "segment", "language", "finished"}));
    EXPECT_EQ(lines[0].at("file"), fx::stereo_mp3().string());
    EXPECT_NEAR(lines[0].at("duration").get<double>(), 10.0, 0.1);
    EXPECT_EQ(lines[1],
              (Json{{"event", "segment"}, {"start_ms", 0}, {"end_ms", 2000}, {"text", " Hello world."}}));
    EXPECT_EQ(lines[2].at("code"), "en");
    EXPECT_EQ(lines[3], (Json{{"event", "finished"}, {"outcome", "completed"}, {"message", nullptr}}));
    EXPECT_EQ(lines[4].at("outcome"), "error");
    EXPECT_EQ(lines[4].at("message"),
              "This computer can't read the sound in this file. It may be damaged, or in a "
              "format that isn't supported.");
    EXPECT_EQ(lines[8].at("outcome"), "completed");
    EXPECT_EQ(result.output.find("{\"event\":\"started\",\"file\":"), 0u) << "keys in the documented order";

    // A language given anywhere holds for every file: nothing is detected.
    const auto german = fx::run_command(
        {kCli, fx::stereo_mp3().string(), "--language", "de", "--model", fx::tiny_model().string()});
    EXPECT_EQ(german.exit_code, 0);
    EXPECT_EQ(events_of(parse_lines(german.output)),
              (std::vector<std::string>{"started", "segment", "finished"}));
}

TEST(CliTest, UsageErrorsPrintNothing) {
    const std::vector<std::vector<std::string>> usage_errors{
        {},
        {"--model"},
        {"--language", "xx", "a.mp3"},
        {"--language", "english", "a.mp3"},
        {"--fast", "a.mp3"},
        {"--model", "small"},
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
    // A data folder whose small model is the full-length tiny model (a hard link: no copy).
    const auto data = fx::fixtures_folder() / "cli-data";
    const auto small = data / "Parlowen" / "models" / "ggml-small-q5_1.bin";
    if (!std::filesystem::exists(small)) {
        std::filesystem::create_directories(small.parent_path());
        std::filesystem::create_hard_link(fx::tiny_model_full_length(), small);
    }
    setenv("LOCALAPPDATA", data.c_str(), 1);
    const auto found = fx::run_command({kCli, "--model", "small", fx::stereo_mp3().string()});
    const auto missing = fx::run_command({kCli, "--model", "large", fx::stereo_mp3().string()});
    unsetenv("LOCALAPPDATA");
    EXPECT_EQ(found.exit_code, 0);
    EXPECT_NE(found.output.find("\"text\":\" Hello world.\""), std::string::npos);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.output, "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small.parent_path()), {}), 1)
        << "nothing was downloaded";
}

TEST(CliTest, RunsOnAProcessorWithoutAvx) {
    // Under qemu's emulation of a processor with SSE4.2 but no AVX, ggml must choose CPU code the
    // processor can run rather than end the program with an illegal instruction.
    const auto result = fx::run_command({"qemu-x86_64", "-cpu", "Nehalem", kCli, "--model",
                                         fx::tiny_model().string(), fx::stereo_mp3().string()});
    ASSERT_NE(result.exit_code, -1)
        << "qemu-x86_64 missing (tools/setup installs it), or a signal ended the run";
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("\"text\":\" Hello world.\""), std::string::npos) << result.output;
}

TEST(CliTest, CtrlCStopsTheCurrentFileAndTheRun) {
    const auto long_file = fx::silence_mp3(600);
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    const std::vector<std::string> argv{kCli, "--model", fx::tiny_model().string(), long_file.string(),
                                        fx::stereo_mp3().string()};
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kCli.c_str(), &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);

    FILE *out = fdopen(pipe_ends[0], "r");
    std::vector<Json> lines;
    char *line = nullptr;
    std::size_t capacity = 0;
    while (getline(&line, &capacity, out) > 0) {
        lines.push_back(Json::parse(line));
        if (lines.back().at("event") == "segment" && lines.size() == 2)
            kill(pid, SIGINT); // during the first of twenty windows' worth of chunks
    }
    std::free(line);
    std::fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_LT(lines.size(), 10u) << "stopped long before the file's end";
    EXPECT_EQ(lines.back(), (Json{{"event", "finished"}, {"outcome", "cancelled"}, {"message", nullptr}}));
    for (const auto &l : lines)
        EXPECT_NE(l.value("file", ""), fx::stereo_mp3().string()) << "no further file starts";
}

} // namespace
} // namespace parlowen

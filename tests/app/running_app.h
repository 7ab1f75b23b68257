#pragma once
// The real program in a window of its own, for the window tests: an X server and a data folder of
// the test's own, the program in the light theme, and xdotool for the keyboard. Include after
// gtest (see x11_window.h).

#include "../support/process.h"
#include "../support/test_env.h"
#include "../support/x11_window.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parlowen::test {

inline const std::string kProgram = PARLOWEN_BINARY_DIR "/parlowen";

// Light theme colours the tests look for.
inline constexpr unsigned long kSurface = 0xFFFFFF;
inline constexpr unsigned long kAccent = 0x07788A;
inline constexpr unsigned long kAccentSoft = 0xDFF1F4;
inline constexpr unsigned long kSuccessSoft = 0xE5F4EC;

// Runs xdotool with `args` (one key press or one click each time) and gives its exit code; what it
// said on failure goes to the test's output.
inline int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ChildProcess tool(args);
    const int status = tool.wait_exit(std::chrono::seconds(20)).value_or(-1);
    if (status != 0)
        std::fprintf(stderr, "xdotool: %s\n", tool.stderr_text().c_str());
    return status;
}

// What a run may change: another build of the program, more environment, and a data folder that
// outlives the run (for a second run on the first one's files).
struct RunOptions {
    std::string program = kProgram;
    std::map<std::string, std::string> env;
    std::optional<std::filesystem::path> data_root;
};

// Prepares a data folder with `model` in place of the small model. With `keep_silence` the settings
// turn speech detection off: the scripted model's words come from the test files' tone, which the
// detector would skip.
inline std::function<void(const std::filesystem::path &)> with_small_model(std::filesystem::path model,
                                                                           bool keep_silence) {
    return [model = std::move(model), keep_silence](const std::filesystem::path &data) {
        const std::filesystem::path models = data / "Parlowen" / "models";
        std::filesystem::create_directories(models);
        std::filesystem::create_symlink(model, models / "ggml-small-q5_1.bin");
        if (keep_silence)
            write_file(data / "Parlowen" / "settings.json", "{\"skip_silence\": false}");
    };
}

struct RunningApp {
    // Starts the program with `args` once `prepare` has filled the data folder, and waits until the
    // window shows its first frame (the white cards are drawn).
    explicit RunningApp(std::vector<std::string> args,
                        const std::function<void(const std::filesystem::path &)> &prepare = {},
                        RunOptions options = {})
        : data_root(options.data_root.value_or(data.root())) {
        using namespace std::chrono_literals;
        if (prepare)
            prepare(data_root);
        args.insert(args.begin(), {options.program, "--theme", "light"});
        // The desktop's own data (recently used files) also goes to the test's folder.
        options.env.insert({{"LOCALAPPDATA", data_root.string()}, {"XDG_DATA_HOME", data_root.string()}});
        app.emplace(args, options.env);
        d = open_display(x.display());
        if (d)
            wait_until([&] { return (w = find_window(d, DefaultRootWindow(d), "Parlowen")) != 0; }, 30s);
        if (w)
            wait_until([&] { return count_pixels(d, w, 16, 16, 280, 300, kSurface) > 1000; }, 30s);
    }
    ~RunningApp() {
#if defined(__SANITIZE_ADDRESS__)
        close_and_check_reports();
#endif
        app.reset();
        if (d)
            XCloseDisplay(d);
    }

    // The sanitizer build: the program is closed as a user closes it, so that it looks for leaks
    // on its way out, and a report from any moment of the run fails the test. A program that the
    // test has already ended is only checked for what it reported until then.
    void close_and_check_reports() {
        using namespace std::chrono_literals;
        if (!app || !app->started())
            return;
        const bool running = !app->wait_exit(0ms).has_value();
        if (running) {
            if (d && w)
                request_close(d, w);
            else
                kill(app->pid(), SIGTERM);
        }
        const std::optional<int> status = app->wait_exit(180s);
        const std::string &err = app->stderr_text();
        for (const char *report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            EXPECT_EQ(err.find(report), std::string::npos) << err;
        if (running) {
            EXPECT_EQ(status, 0) << "the program did not end cleanly when closed\n" << err;
        }
    }

    // One key press, e.g. "ctrl+Return", sent to the window once it has the keyboard focus.
    int press(const std::string &keys) {
        return xdotool({"windowfocus", "--sync", std::to_string(w), "key", keys});
    }

    Xvfb x;
    ScopedDataFolder data;
    std::filesystem::path data_root; // data, unless the options named another folder
    std::optional<ChildProcess> app;
    Display *d = nullptr;
    Window w = 0;
};

} // namespace parlowen::test

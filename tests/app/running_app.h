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

// What a run may change: another build of the program, more environment, and a data folder that
// outlives the run (for a second run on the first one's files).
struct RunOptions {
    std::string program = kProgram;
    std::map<std::string, std::string> env;
    std::optional<std::filesystem::path> data_root;
};

struct RunningApp {
    // Starts the program with `args` once `prepare` has filled the data folder (e.g.
    // test::with_small_model), and waits until the window shows its first frame (the white cards
    // are drawn).
    explicit RunningApp(std::vector<std::string> args,
                        const std::function<void(const std::filesystem::path &)> &prepare = {},
                        RunOptions options = {})
        : data_root(options.data_root.value_or(data.root())) {
        using namespace std::chrono_literals;
        if (prepare)
            prepare(data_root);
        args.insert(args.begin(), {options.program, "--theme", "light"});
        app.emplace(args, data_folder_environment(data_root, options.env));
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
        return press_keys(w, keys);
    }
    // One click of the first button at (left, top) of the window.
    int click(int left, int top) {
        return xdotool({"mousemove", "--window", std::to_string(w), std::to_string(left), std::to_string(top),
                        "click", "1"});
    }

    Xvfb x;
    ScopedDataFolder data;
    std::filesystem::path data_root; // data, unless the options named another folder
    std::optional<ChildProcess> app;
    Display *d = nullptr;
    Window w = 0;
};

// Closes the window as a user does; the program's exit status once it ended (nothing when it did
// not within a minute).
inline std::optional<int> close_window(RunningApp &run) {
    request_close(run.d, run.w);
    return run.app->wait_exit(std::chrono::seconds(60));
}

// The options that start the program again on `run`'s data folder, with what it kept.
inline RunOptions on_same_data(const RunningApp &run) {
    RunOptions options;
    options.data_root = run.data_root;
    return options;
}

} // namespace parlowen::test

#pragma once
// Test helpers: an environment variable set for a test's lifetime, a temporary data folder
// (LOCALAPPDATA) with the small model put in it, and whole-file reads and writes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#ifdef _WIN32
#include <random>
#endif

namespace parlowen {

inline std::filesystem::path make_temp_folder(const char *prefix) {
#ifdef _WIN32
    // No mkdtemp here: random names until one is new.
    std::random_device random;
    for (;;) {
        auto folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(folder))
            return folder;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    return std::filesystem::path(mkdtemp(pattern.data()));
#endif
}

inline std::string read_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Sets the environment variable `name` of this process to `value` for the object's lifetime, and
// then gives back what it was before (or removes it). Programs the test starts inherit it.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::filesystem::path &value) : name_(std::move(name)) {
#ifdef _WIN32
        // Wide, so that a path outside the code page arrives whole.
        if (const wchar_t *old = _wgetenv(wide_name().c_str()))
            old_ = old;
        _wputenv_s(wide_name().c_str(), value.c_str());
#else
        if (const char *old = std::getenv(name_.c_str()))
            old_ = old;
        setenv(name_.c_str(), value.c_str(), 1);
#endif
    }
    ~ScopedEnvironment() {
#ifdef _WIN32
        _wputenv_s(wide_name().c_str(), old_.value_or(L"").c_str()); // an empty value removes it
#else
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
#endif
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

  private:
#ifdef _WIN32
    // (Names are ASCII.)
    std::wstring wide_name() const {
        return std::wstring(name_.begin(), name_.end());
    }
    std::optional<std::wstring> old_;
#else
    std::optional<std::string> old_;
#endif
    std::string name_;
};

// The environment that points a program the test starts at the data folder `root`: its settings
// and models (LOCALAPPDATA), and the desktop's own data such as recently used files
// (XDG_DATA_HOME); `more` adds to it or overrides it. The program reaches no session bus unless
// `more` names one (DBUS_SESSION_BUS_ADDRESS): on a desktop, windows of tests that run at the same
// time would otherwise find each other and hand their files over.
inline std::map<std::string, std::string>
data_folder_environment(const std::filesystem::path &root, std::map<std::string, std::string> more = {}) {
    more.insert({{"LOCALAPPDATA", root.string()},
                 {"XDG_DATA_HOME", root.string()},
                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-session-bus").string()}});
    return more;
}

// A fresh data folder that LOCALAPPDATA names for the test's lifetime, removed afterwards.
class ScopedDataFolder {
  public:
    ScopedDataFolder() : root_(make_temp_folder("parlowen-data-")), variable_("LOCALAPPDATA", root_) {}
    ~ScopedDataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path &root() const { return root_; }
    // For a program the test starts: see data_folder_environment.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> more = {}) const {
        return data_folder_environment(root_, std::move(more));
    }

  private:
    std::filesystem::path root_;
    ScopedEnvironment variable_;
};

namespace test {

// Puts `model` in the data folder `data` as the catalogue's small model, as a link (no copy of a
// large file). With `keep_silence` the settings turn speech detection off: the scripted model's
// words come from the test files' tone or silence, which the detector would skip.
inline void put_small_model(const std::filesystem::path &data, const std::filesystem::path &model,
                            bool keep_silence = false) {
    const std::filesystem::path folder = data / "Parlowen";
    std::filesystem::create_directories(folder / "models");
    std::filesystem::create_symlink(model, folder / "models" / "ggml-small-q5_1.bin");
    if (keep_silence)
        write_file(folder / "settings.json", "{\"skip_silence\": false}");
}

// The same as a step that prepares a data folder before a program starts (see RunningApp).
inline std::function<void(const std::filesystem::path &)> with_small_model(std::filesystem::path model,
                                                                           bool keep_silence = false) {
    return [model = std::move(model), keep_silence](const std::filesystem::path &data) {
        put_small_model(data, model, keep_silence);
    };
}

} // namespace test
} // namespace parlowen

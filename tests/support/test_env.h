#pragma once
// Test helpers: a temporary data folder (LOCALAPPDATA) and whole-file reads and writes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

// Points LOCALAPPDATA at a fresh folder for the test's lifetime.
class ScopedDataFolder {
  public:
    ScopedDataFolder() : root_(make_temp_folder("parlowen-data-")) {
        if (const char *old = std::getenv("LOCALAPPDATA"))
            old_ = old;
#ifdef _WIN32
        _wputenv_s(L"LOCALAPPDATA", root_.c_str());
#else
        setenv("LOCALAPPDATA", root_.c_str(), 1);
#endif
    }
    ~ScopedDataFolder() {
#ifdef _WIN32
        _putenv_s("LOCALAPPDATA", old_.c_str()); // an empty value removes it
#else
        if (old_.empty())
            unsetenv("LOCALAPPDATA");
        else
            setenv("LOCALAPPDATA", old_.c_str(), 1);
#endif
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path &root() const { return root_; }

  private:
    std::filesystem::path root_;
    std::string old_;
};

inline std::string read_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
}

} // namespace parlowen

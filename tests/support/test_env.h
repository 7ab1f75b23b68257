#pragma once
// Test helpers: a temporary data folder (LOCALAPPDATA) and whole-file reads and writes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace parlowen {

inline std::filesystem::path make_temp_folder(const char *prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    return std::filesystem::path(mkdtemp(pattern.data()));
}

// Points LOCALAPPDATA at a fresh folder for the test's lifetime.
class ScopedDataFolder {
  public:
    ScopedDataFolder() : root_(make_temp_folder("parlowen-data-")) {
        if (const char *old = std::getenv("LOCALAPPDATA"))
            old_ = old;
        setenv("LOCALAPPDATA", root_.c_str(), 1);
    }
    ~ScopedDataFolder() {
        if (old_.empty())
            unsetenv("LOCALAPPDATA");
        else
            setenv("LOCALAPPDATA", old_.c_str(), 1);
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

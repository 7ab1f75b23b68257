/*
 * Answers the per-user folder questions from the environment and the XDG user-dirs file, and the
 * program's own location from the dynamic loader and /proc. The folder lookups read variables
 * through env_text, so an unusable value falls through to the next choice, and an absent result
 * leaves the decision to paths_common.cpp. Nothing is cached, so a changed variable or file counts
 * at the next call.
 */
#include "platform/paths.h"
#include "platform/paths_system.h"

#include "util/unicode.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env_text(const char *name) {
    const char *v = std::getenv(name);
    if (!v || !*v || !is_valid_utf8(v))
        return std::nullopt;
    return std::string(v);
}

// The XDG user-dirs entry for `key` (e.g. "XDG_DOCUMENTS_DIR"), with $HOME expanded.
std::optional<fs::path> xdg_user_dir(const fs::path &home, const std::string &key) {
    fs::path config = env_text("XDG_CONFIG_HOME") ? fs::path(*env_text("XDG_CONFIG_HOME")) : home / ".config";
    // A missing file needs no check: the first getline fails, and the caller falls back to
    // ~/Documents.
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // For "$HOME/Docs", substr(5) leaves "/Docs"; relative_path() drops its root, because
        // joining an absolute path would replace `home` altogether.
        if (value.rfind("$HOME", 0) == 0)
            return home / fs::path(value.substr(5)).relative_path();
        // A relative value is passed over and the search goes on with later lines.
        if (!value.empty() && value.front() == '/')
            return fs::path(value);
    }
    return std::nullopt;
}

} // namespace

namespace paths_system {

std::optional<fs::path> environment_folder(const char *name) {
    if (auto v = env_text(name))
        return fs::path(*v);
    return std::nullopt;
}

std::optional<fs::path> conventional_data_folder() {
    if (auto v = env_text("XDG_DATA_HOME"))
        return fs::path(*v);
    if (auto home = env_text("HOME"))
        return fs::path(*home) / ".local" / "share";
    return std::nullopt;
}

std::optional<fs::path> conventional_documents_folder() {
    auto home = env_text("HOME");
    if (!home)
        return std::nullopt;
    if (auto dir = xdg_user_dir(*home, "XDG_DOCUMENTS_DIR"))
        return *dir;
    return fs::path(*home) / "Documents";
}

} // namespace paths_system

fs::path library_folder(const void *address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    std::error_code ec;
    // Symbolic links are resolved first, so the folder is the one that holds the real file.
    const fs::path file = fs::canonical(info.dli_fname, ec);
    return ec ? fs::path() : file.parent_path();
}

fs::path executable_path() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

} // namespace parlowen

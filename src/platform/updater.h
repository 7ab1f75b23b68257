#pragma once
// The installer/updater framework: what the program asks of it, as six operations, so that a
// framework can be plugged in per system.
//
//   1. run_updater_startup       first thing in every process
//   2. update_manager            a handle for the release source
//   3. UpdateManager::current_version
//   4. UpdateManager::check_for_update
//   5. UpdateManager::download_update
//   6. UpdateManager::hand_over_update
//
// This Linux build is not installed through an installer framework: the start-up routine has no
// installer calls to handle and update_manager always fails, so no handle ever exists.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace parlowen {

// Where releases are published: a public source repository's list of releases, read without an
// access token. Pre-releases are never offered.
struct ReleaseSource {
    std::string repository;
    bool pre_releases = false;
};

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release; // without its "-"
    std::string build;       // without its "+"
};

// The usual dotted form: "1.2.3", "1.2.3-beta.1", "1.2.3+7".
std::string dotted_version(const SemanticVersion &version);

// The framework's own words for what went wrong; the program never shows them.
struct UpdaterError {
    std::string text;
};

// A newer release, with what the framework needs to download it.
struct AvailableUpdate {
    SemanticVersion version;
    std::string package; // the framework's name for the release's package
};

// What the program chooses for the hand-over: the framework's updater installs without asking
// ("--silent"), does not start the program afterwards ("--norestart"), and starts installing once
// the process `wait_for_process` has ended.
struct HandOverChoices {
    bool silent = true;
    bool restart = false;
    std::uint32_t wait_for_process = 0;
};

// The framework's handle for one release source. One thread at a time.
class UpdateManager {
  public:
    virtual ~UpdateManager() = default;
    // The installed program's version.
    virtual SemanticVersion current_version() const = 0;
    // A newer release, or none, or the framework's error.
    virtual std::variant<std::optional<AvailableUpdate>, UpdaterError> check_for_update() = 0;
    // Downloads the release's package into the framework's own package folder, without progress.
    [[nodiscard]] virtual std::optional<UpdaterError> download_update(const AvailableUpdate &update) = 0;
    // Hands the downloaded package to the framework's updater.
    [[nodiscard]] virtual std::optional<UpdaterError> hand_over_update(const AvailableUpdate &update,
                                                                       const HandOverChoices &choices) = 0;
};

// The framework's start-up routine, run first in every process with the command-line arguments
// (without the program path). False when the framework has handled this start itself (an
// installer's call) and the process should end now.
bool run_updater_startup(const std::vector<std::string> &args);

// A handle for `source`, made with the framework's defaults and its own way of finding the
// installed program; fails in particular when the program was not installed through it.
std::variant<std::unique_ptr<UpdateManager>, UpdaterError> update_manager(const ReleaseSource &source);

} // namespace parlowen

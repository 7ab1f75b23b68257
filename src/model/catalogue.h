#pragma once
// The two speech models, their files in the models folder, and the texts they appear under.
// The path and text functions may be called from any thread; the others touch the disk and are
// called from the GUI thread.

#include "platform/file_manager.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace parlowen {

enum class ModelKind { Small, Large };

// Every kind, in the order in which they are always checked, listed and summed.
inline constexpr std::array<ModelKind, 2> kModelKinds{ModelKind::Small, ModelKind::Large};

// Presence flags indexed by ModelKind (Models::present).
using ModelFlags = std::array<bool, 2>;

inline constexpr std::size_t model_index(ModelKind kind) {
    return static_cast<std::size_t>(kind);
}

// A tenth of the expected length, rounded down, in the fixed-point form used everywhere this
// tolerance is checked, so that every build agrees to the byte.
inline constexpr std::uint64_t model_tolerance(std::uint64_t expected_length) {
    return (expected_length * 429'496'730ULL) >> 32;
}

struct ModelInfo {
    std::string_view setting;     // the settings file's `model` value
    std::string_view label;       // the choice's name
    std::string_view description; // the first part of the line under the choice
    std::string_view file_name;   // in the models folder
    std::uint64_t expected_length = 0;
    std::string_view shown_size; // a catalogue value, never measured
    std::uint64_t tolerance = 0; // how far the file's length may be from expected_length
    // The SHA-1 under which the model repository publishes the file, as 40 lower-case hexadecimal
    // digits; empty when none is published. A download is checked against it once, when it ends.
    std::string_view sha1;
};

inline constexpr std::array<ModelInfo, 2> kModelTable{{
    {"small", "Small", "Faster", "ggml-small-q5_1.bin", 189'792'256, "181 MB", model_tolerance(189'792'256),
     ""},
    {"large", "Large", "Slower, more accurate", "ggml-large-v3-turbo-q5_0.bin", 573'571'072, "547 MB",
     model_tolerance(573'571'072), "e050f7970618a659205450ad97eb95a18d69c9ee"},
}};
static_assert(kModelTable[0].tolerance == 18'979'225 && kModelTable[1].tolerance == 57'357'107);

inline constexpr const ModelInfo &model_info(ModelKind kind) {
    return kModelTable[model_index(kind)];
}

// The kind a settings value selects: exactly "large" gives Large; anything else (a different case,
// empty, unknown) gives Small.
inline constexpr ModelKind model_kind_from_setting(std::string_view value) {
    return value == "large" ? ModelKind::Large : ModelKind::Small;
}

// Data folder + "models". Nothing creates it at start.
std::filesystem::path models_folder();
// The complete model, the bytes of an unfinished download, and the length the download expects.
std::filesystem::path model_file(ModelKind kind);
std::filesystem::path part_file(ModelKind kind);
std::filesystem::path size_file(ModelKind kind);

// Whether the kind's model file is present and sound: it exists, starts with the ggml magic, its
// length is within the tolerance, and a readable size record does not name another length. Reads
// four bytes at most; every error means "not present". Only regular files are read (a folder, FIFO
// or device under either name is judged without blocking and counts as missing). The deeper
// inspection of the file's content happens where it is loaded (model/model_file.h).
bool check_model_file(ModelKind kind);
// Sets both presence flags from check_model_file, Small first.
void refresh_model_presence(ModelFlags &models_present);
// Removes the kind's model file and size record; the partial download stays so that a later
// download resumes. Errors are ignored: the next refresh reports what is on disk.
void delete_model(ModelKind kind);
// Creates the models folder if needed and shows it in the file manager without waiting; `report`
// learns later whether a file manager answered (platform/file_manager.h).
void open_models_folder(FileManagerReport report = {});
// Sum of the on-disk lengths of the model files flagged present; a file that cannot be read adds 0.
std::uint64_t installed_models_bytes(const ModelFlags &models_present);

// The line under a model choice, e.g. "Faster  ·  Downloads once, 181 MB".
std::string model_option_text(ModelKind kind, bool present);

} // namespace parlowen

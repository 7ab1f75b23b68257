#include "model/catalogue.h"

#include "platform/paths.h"
#include "platform/regular_file.h"
#include "util/text_scan.h"
#include "util/unicode.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

// The ggml file magic 0x67676d6c as it lies on disk (little-endian).
constexpr unsigned char kGgmlMagic[4] = {0x6C, 0x6D, 0x67, 0x67};

fs::path model_file_with(ModelKind kind, std::string_view suffix) {
    std::string name(model_info(kind).file_name);
    name += suffix;
    return models_folder() / name;
}

// The size record's number: unsigned decimal digits after an optional "+", whitespace around it
// allowed. Anything else, including an overflow, is no number.
std::optional<std::uint64_t> parse_size_record(std::string_view text) {
    return parse_unsigned_decimal(trim_white_space(text));
}

// A size record disagrees only when it can be read, holds a number, and that number is not the
// file's length: a missing or garbled record must not hide a sound model.
bool size_record_agrees(ModelKind kind, std::uint64_t length) {
    // The downloader writes twenty digits at most; a record far longer than that holds no number
    // this program wrote, and counts as unreadable. So does anything that is not a regular file.
    constexpr std::size_t kLargestSizeRecord = 4096;
    const auto text = read_regular_file(size_file(kind), kLargestSizeRecord);
    if (!text)
        return true;
    const auto recorded = parse_size_record(*text);
    return !recorded || *recorded == length;
}

bool starts_with_magic(const fs::path &file) {
    const auto opened = open_regular_file(file);
    unsigned char head[4] = {};
    if (!opened || read_at(*opened, 0, head, sizeof head) != sizeof head)
        return false;
    return std::equal(std::begin(head), std::end(head), std::begin(kGgmlMagic));
}

} // namespace

fs::path models_folder() {
    return data_folder() / "models";
}

fs::path model_file(ModelKind kind) {
    return model_file_with(kind, "");
}
fs::path part_file(ModelKind kind) {
    return model_file_with(kind, ".part");
}
fs::path size_file(ModelKind kind) {
    return model_file_with(kind, ".size");
}

bool check_model_file(ModelKind kind) {
    const ModelInfo &info = model_info(kind);
    const fs::path file = model_file(kind);
    std::error_code ec;
    const std::uint64_t length = fs::file_size(file, ec);
    if (ec)
        return false;
    const bool size_agrees = size_record_agrees(kind, length);
    if (!starts_with_magic(file))
        return false;
    const std::uint64_t off =
        length > info.expected_length ? length - info.expected_length : info.expected_length - length;
    return size_agrees && off <= info.tolerance;
}

void refresh_model_presence(ModelFlags &models_present) {
    for (ModelKind kind : kModelKinds)
        models_present[model_index(kind)] = check_model_file(kind);
}

void delete_model(ModelKind kind) {
    std::error_code ec;
    fs::remove(model_file(kind), ec);
    fs::remove(size_file(kind), ec);
}

std::uint64_t installed_models_bytes(const ModelFlags &models_present) {
    std::uint64_t total = 0;
    for (ModelKind kind : kModelKinds) {
        if (!models_present[model_index(kind)])
            continue;
        std::error_code ec;
        const std::uint64_t length = fs::file_size(model_file(kind), ec);
        if (!ec)
            total += length;
    }
    return total;
}

std::string model_option_text(ModelKind kind, bool present) {
    constexpr std::string_view kSeparator = "  \u00B7  ";
    const ModelInfo &info = model_info(kind);
    std::string text(info.description);
    text += kSeparator;
    if (!present)
        text += "Downloads once, ";
    text += info.shown_size;
    if (present)
        text += ", downloaded";
    return text;
}

} // namespace parlowen

// The model download. Sections: header values, files, one attempt, the thread, messages.

#include "model/downloader.h"

#include "platform/output_file.h"
#include "platform/regular_file.h"
#include "util/platform_text.h"
#include "util/text_scan.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace parlowen {

namespace fs = std::filesystem;

// --- header values --------------------------------------------------------------------------

namespace {

// Header values are read only when every byte is printable ASCII or a tab.
bool printable_header_value(std::string_view value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::uint64_t> parse_content_range_total(std::string_view value) {
    if (!printable_header_value(value))
        return std::nullopt;
    value = trim_blanks(value);
    if (!value.starts_with("bytes"))
        return std::nullopt;
    value = trim_blanks(value.substr(5));
    // The range before the "/" is not compared with the offset asked for: only the total counts.
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return parse_unsigned_decimal(trim_blanks(value.substr(slash + 1)));
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (!printable_header_value(value))
        return std::nullopt;
    return parse_unsigned_decimal(trim_blanks(value));
}

// --- files ----------------------------------------------------------------------------------

namespace {

// The ggml file magic 0x67676d6c as it lies on disk (little-endian).
constexpr unsigned char kGgmlMagic[4] = {0x6C, 0x6D, 0x67, 0x67};

struct ModelFiles {
    fs::path model, part, size;
};

ModelFiles files_of(ModelKind kind, const fs::path &folder) {
    const std::string name(model_info(kind).file_name);
    return {folder / name, folder / (name + ".part"), folder / (name + ".size")};
}

// Replaces the size record with the decimal digits of `length`, nothing else.
std::optional<std::string> write_size_record(const fs::path &file, std::uint64_t length) {
    auto opened = open_output_file(file, OutputMode::Replace);
    if (auto *failed = std::get_if<std::string>(&opened))
        return std::move(*failed);
    OutputFile &record = std::get<OutputFile>(opened);
    const std::string digits = std::to_string(length);
    if (auto failed = write_output(record, digits.data(), digits.size()))
        return failed;
    return close_output(record);
}

bool starts_with_magic(const fs::path &file) {
    const auto part = open_regular_file(file);
    unsigned char head[sizeof kGgmlMagic] = {};
    if (!part || read_at(*part, 0, head, sizeof head) != sizeof head)
        return false;
    return std::equal(std::begin(head), std::end(head), std::begin(kGgmlMagic));
}

DownloadEvent event_of(DownloadEvent::Kind kind, std::string detail = {}) {
    return DownloadEvent{kind, std::move(detail)};
}

} // namespace

// --- one attempt ----------------------------------------------------------------------------

DownloadEvent download_model(ModelKind kind, const fs::path &models_folder, DownloadProgress &progress,
                             const DownloadOptions &options) {
    using Kind = DownloadEvent::Kind;
    const ModelInfo &info = model_info(kind);
    const ModelFiles files = files_of(kind, models_folder);

    std::error_code ec;
    std::uint64_t have = fs::file_size(files.part, ec);
    if (ec)
        have = 0; // no partial file (or none we can use): start from nothing

    std::optional<HttpHeader> range;
    if (have > 0)
        range = HttpHeader{"Range", "bytes=" + std::to_string(have) + "-"};
    auto opened = http_get(options.base_address + std::string(info.file_name), range, options.http);
    if (auto *error = std::get_if<HttpError>(&opened))
        return event_of(Kind::NetworkFailed, std::move(error->detail));
    HttpStreamPtr stream = std::move(std::get<HttpStreamPtr>(opened));

    // 206 continues the partial file; any other success starts it again (a server that ignores
    // the range costs a restart, not a failure).
    const bool resume = http_status(*stream) == 206;
    const std::uint64_t offset = resume ? have : 0;
    std::optional<std::uint64_t> total;
    if (const auto value = http_header(*stream, resume ? "content-range" : "content-length"))
        total = resume ? parse_content_range_total(*value) : parse_content_length(*value);

    if (total) {
        progress.total.store(*total);
        if (auto failed = write_size_record(files.size, *total))
            return event_of(Kind::DiskFailed, std::move(*failed));
    }
    progress.downloaded.store(offset);

    auto opened_part = open_output_file(files.part, resume ? OutputMode::Append : OutputMode::Replace);
    if (auto *failed = std::get_if<std::string>(&opened_part))
        return event_of(Kind::DiskFailed, std::move(*failed));
    OutputFile &part = std::get<OutputFile>(opened_part);
    std::vector<char> buffer(kDownloadChunkBytes);

    if (progress.stop.load())
        return event_of(Kind::Stopped);
    std::uint64_t count = offset;
    for (;;) {
        auto read = http_read(*stream, buffer);
        if (auto *error = std::get_if<HttpError>(&read))
            return event_of(Kind::NetworkFailed, std::move(error->detail));
        const std::size_t n = std::get<std::size_t>(read);
        if (n == 0)
            break;
        if (auto failed = write_output(part, buffer.data(), n))
            return event_of(Kind::DiskFailed, std::move(*failed));
        count += n;
        progress.downloaded.store(count);
        if (progress.stop.load())
            return event_of(Kind::Stopped);
    }
    stream.reset();
    if (auto failed = close_output(part))
        return event_of(Kind::DiskFailed, std::move(*failed));
    if (total && count != *total)
        return event_of(Kind::NetworkFailed, "the connection closed early");

    const std::uint64_t off =
        count > info.expected_length ? count - info.expected_length : info.expected_length - count;
    if (!starts_with_magic(files.part) || off > info.tolerance) {
        fs::remove(files.part, ec);
        fs::remove(files.size, ec);
        return event_of(Kind::Damaged);
    }
    if (!total)
        if (auto failed = write_size_record(files.size, count))
            return event_of(Kind::DiskFailed, std::move(*failed));
    fs::rename(files.part, files.model, ec);
    if (ec)
        return event_of(Kind::DiskFailed, ec.message());
    return event_of(Kind::Downloaded);
}

// --- the thread -----------------------------------------------------------------------------

namespace {

DownloadEvent download_with_retry(ModelKind kind, const fs::path &models_folder, DownloadProgress &progress,
                                  const DownloadOptions &options) {
    std::error_code ec;
    fs::create_directories(models_folder, ec);
    if (ec)
        return event_of(DownloadEvent::Kind::DiskFailed, ec.message());
    DownloadEvent event = download_model(kind, models_folder, progress, options);
    // 416: the server cannot serve the range asked for, as when the partial file is already
    // whole. Starting from nothing once settles it; any other failure is the user's to retry.
    if (event.kind == DownloadEvent::Kind::NetworkFailed && event.detail.find("416") != std::string::npos) {
        fs::remove(files_of(kind, models_folder).part, ec);
        event = download_model(kind, models_folder, progress, options);
    }
    return event;
}

} // namespace

void run_download(ModelKind kind, fs::path models_folder, std::shared_ptr<DownloadProgress> progress,
                  Sender<DownloadEvent> events, RepaintHandle repaint, DownloadOptions options) {
    DownloadEvent event;
    // Nothing may escape this thread: whatever goes wrong ends the download with its one event.
    try {
        event = download_with_retry(kind, models_folder, *progress, options);
    } catch (const std::exception &e) {
        event = event_of(DownloadEvent::Kind::NetworkFailed, e.what());
    } catch (...) {
        event = event_of(DownloadEvent::Kind::NetworkFailed, "unexpected failure");
    }
    events.send(std::move(event));
    request_repaint(repaint);
}

std::optional<DownloadSlot> start_download_thread(ModelKind kind, fs::path models_folder,
                                                  RepaintHandle repaint, DownloadOptions options) {
    auto progress = std::make_shared<DownloadProgress>();
    std::error_code ec;
    const std::uint64_t have = fs::file_size(files_of(kind, models_folder).part, ec);
    progress->downloaded.store(ec ? 0 : have);
    auto [sender, receiver] = make_channel<DownloadEvent>();
    try {
        std::thread(run_download, kind, std::move(models_folder), progress, std::move(sender),
                    std::move(repaint), std::move(options))
            .detach();
    } catch (const std::system_error &) {
        return std::nullopt;
    }
    return DownloadSlot{std::move(receiver), std::move(progress)};
}

// --- messages -------------------------------------------------------------------------------

std::string download_message(const DownloadEvent &event) {
    switch (event.kind) {
    case DownloadEvent::Kind::Downloaded: return {};
    case DownloadEvent::Kind::NetworkFailed:
        return "The download stopped. Check your internet connection and try again; it picks up where it "
               "left off.";
    case DownloadEvent::Kind::DiskFailed:
        return std::string(platform_text(PlatformText::ModelSaveLeadIn)) + event.detail +
               ". Free some disk space and try again.";
    case DownloadEvent::Kind::Damaged:
        return "The downloaded model was damaged, so it was deleted. Try again to download it fresh.";
    case DownloadEvent::Kind::Stopped: return "Download stopped. Try again to pick up where it left off.";
    }
    return {};
}

} // namespace parlowen

// parlowen_decode_file FILE: probes FILE as the file list does, then decodes its sound as the worker
// does, and prints one JSON line with what each step gave:
//
//   {"probe":"duration"|"NoSound"|"Unreadable"|"Other", "duration":SECONDS|null,
//    "outcome":"completed"|"NoSound"|"Unreadable"|"Other", "detail":TEXT, "samples":N,
//    "rss_before_kb":N, "peak_rss_kb":N}
//
// The samples are handed on in chunks of the worker's buffer size and then dropped, as recognition
// drops them, so the peak resident size shows whether decoding a long file stays flat. A file that
// decodes to no sample at all is NoSound, as in the worker. A test runs this program in a process
// of its own, so that a crash, a sanitizer report or a hang in one file is seen as that file's.

#include "engine/probe.h"
#include "engine/worker.h"
#include "platform/media.h"

#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <iostream>

namespace parlowen {
namespace {

using Json = nlohmann::ordered_json;

const char *kind_name(JobError::Kind kind) {
    switch (kind) {
    case JobError::Kind::NoSound: return "NoSound";
    case JobError::Kind::Unreadable: return "Unreadable";
    case JobError::Kind::ModelLoadFailed: return "ModelLoadFailed";
    case JobError::Kind::Other: return "Other";
    }
    return "";
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The worker's order of calls; gives the failure, if any, and counts the samples.
std::optional<JobError> decode(const std::filesystem::path &path, std::size_t &samples) {
    if (auto failure = start_media_services())
        return job_error_of(*failure);
    auto opened = open_audio(path);
    if (auto *failure = std::get_if<MediaError>(&opened))
        return job_error_of(*failure);
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    media_duration(reader);
    if (auto failure = request_pcm_output(reader))
        return job_error_of(*failure);
    std::vector<float> buffer;
    buffer.reserve(kSampleBufferRoom);
    const std::atomic<bool> stop{false};
    for (;;) {
        auto status = read_samples(reader, buffer, stop);
        if (auto *failure = std::get_if<MediaError>(&status))
            return job_error_of(*failure);
        const bool ended = std::get<ReadStatus>(status) != ReadStatus::More;
        if (ended || buffer.size() >= kSampleBufferRoom - kSampleRate * 30) {
            samples += buffer.size();
            buffer.clear();
        }
        if (ended)
            break;
    }
    if (samples == 0)
        return JobError{JobError::Kind::NoSound, {}};
    return std::nullopt;
}

int run(const std::filesystem::path &path) {
    Json line;
    auto [sender, receiver] = make_channel<ProbeResult>();
    probe_files({{1, path}}, sender, RepaintHandle{});
    const auto probed = receiver.try_receive();
    if (!probed)
        return 1;
    if (auto *error = std::get_if<JobError>(&probed->value)) {
        line["probe"] = kind_name(error->kind);
        line["duration"] = nullptr;
    } else {
        const auto &duration = std::get<std::optional<double>>(probed->value);
        line["probe"] = "duration";
        line["duration"] = duration ? Json(*duration) : Json(nullptr);
    }

    const long before = peak_rss_kb();
    std::size_t samples = 0;
    const auto failure = decode(path, samples);
    line["outcome"] = failure ? kind_name(failure->kind) : "completed";
    line["detail"] = failure ? failure->detail : "";
    line["samples"] = samples;
    line["rss_before_kb"] = before;
    line["peak_rss_kb"] = peak_rss_kb();
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
}

} // namespace
} // namespace parlowen

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: parlowen_decode_file FILE\n";
        return 2;
    }
    return parlowen::run(argv[1]);
}

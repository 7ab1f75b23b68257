// bench_decode FILE: decodes FILE to 16 kHz mono float exactly as a transcription does (one buffer
// reserved once; a chunk's worth of samples handed on and dropped) and prints the sample count,
// the wall time and the peak resident memory of the process.

#include "platform/media.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv) {
    using namespace parlowen;
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_decode FILE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    start_media_services();
    auto opened = open_audio(argv[1]);
    if (auto *error = std::get_if<MediaError>(&opened)) {
        std::fprintf(stderr, "bench_decode: cannot open (%d) %s\n", static_cast<int>(error->kind),
                     error->detail.c_str());
        return 1;
    }
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    if (request_pcm_output(reader)) {
        std::fprintf(stderr, "bench_decode: no 16 kHz mono output\n");
        return 1;
    }
    std::vector<float> buffer;
    buffer.reserve(kSampleBufferRoom);
    std::atomic<bool> stop{false};
    std::uint64_t total = 0;
    for (;;) {
        auto status = read_samples(reader, buffer, stop);
        if (std::holds_alternative<MediaError>(status)) {
            std::fprintf(stderr, "bench_decode: read failed: %s\n",
                         std::get<MediaError>(status).detail.c_str());
            return 1;
        }
        const bool more = std::get<ReadStatus>(status) == ReadStatus::More;
        if (buffer.size() >= 9'600'000 || !more) { // the recogniser takes a chunk
            total += buffer.size();
            buffer.clear();
        }
        if (!more)
            break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("samples %llu seconds %.3f peak_kib %ld\n", static_cast<unsigned long long>(total), seconds,
                usage.ru_maxrss);
    return 0;
}

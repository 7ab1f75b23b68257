// bench_download BASE-ADDRESS FOLDER: one download of the small model's file name from
// BASE-ADDRESS (plain http allowed, for a server on this machine) into FOLDER, exactly as the
// download thread does it, and prints the outcome, the bytes, the wall time and the CPU time.

#include "model/downloader.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

double seconds_of(const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    using namespace parlowen;
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_download BASE-ADDRESS FOLDER\n");
        return 2;
    }
    DownloadOptions options;
    options.base_address = argv[1];
    options.http.test.allow_plain_http = true;
    DownloadProgress progress;
    const auto start = std::chrono::steady_clock::now();
    const DownloadEvent event = download_model(ModelKind::Small, argv[2], progress, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (event.kind != DownloadEvent::Kind::Downloaded) {
        std::fprintf(stderr, "bench_download: failed (%d) %s\n", static_cast<int>(event.kind),
                     event.detail.c_str());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bytes %llu seconds %.3f user %.3f system %.3f\n",
                static_cast<unsigned long long>(progress.downloaded.load()), seconds,
                seconds_of(usage.ru_utime), seconds_of(usage.ru_stime));
    return 0;
}

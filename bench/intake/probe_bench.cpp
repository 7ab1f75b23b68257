// Probing 200 one-hour files (MP3, M4A and MP4 in turn): the time from adding them to the list
// until the last duration is in place, per file, beside the ffprobe command on the same files in
// the same run. Usage: probe_bench [files]   (default 200)

#include "app/intake.h"
#include "fixtures.h"

#include <chrono>
#include <cstdio>
#include <thread>

using namespace std::chrono;
namespace fs = std::filesystem;
using parlowen::fixtures::run_command;

namespace {

// One hour of sound in each container, made once and kept in the build folder.
fs::path one_hour(const std::string &ext) {
    const fs::path dir = parlowen::fixtures::fixtures_folder() / "bench";
    fs::create_directories(dir);
    const fs::path out = dir / ("hour." + ext);
    if (fs::exists(out))
        return out;
    // The name keeps the extension because ffmpeg picks the container from it. Only a finished
    // file is renamed to its final name, so a run cut short leaves nothing that the exists check
    // above would take for a complete hour.
    const fs::path tmp = dir / ("making-hour." + ext);
    std::vector<std::string> cmd = {
        "ffmpeg", "-v",    "error", "-y",
        "-f",     "lavfi", "-i",    "sine=frequency=330:sample_rate=16000:duration=3600"};
    if (ext == "mp4") {
        // The MP4 needs a picture as well: one tiny frame a second keeps an hour of video cheap to
        // encode.
        cmd.insert(cmd.end(), {"-f", "lavfi", "-i", "color=size=64x64:rate=1:duration=3600", "-c:v",
                               "libx264", "-preset", "ultrafast", "-c:a", "aac", "-b:a", "32k", "-shortest"});
    } else if (ext == "m4a") {
        cmd.insert(cmd.end(), {"-c:a", "aac", "-b:a", "32k"});
    } else {
        cmd.insert(cmd.end(), {"-c:a", "libmp3lame", "-b:a", "32k"});
    }
    cmd.push_back(tmp.string());
    if (run_command(cmd).exit_code != 0) {
        std::fprintf(stderr, "could not make %s\n", out.c_str());
        std::exit(1);
    }
    fs::rename(tmp, out);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const fs::path sources[] = {one_hour("mp3"), one_hour("m4a"), one_hour("mp4")};
    char dir_template[] = "/tmp/parlowen-probe-XXXXXX";
    const fs::path dir = mkdtemp(dir_template);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        // File 0 is MP3, 1 M4A, 2 MP4, 3 MP3 again; 200 files make 67, 67 and 66.
        const fs::path &src = sources[i % 3];
        files.push_back(dir / ("file" + std::to_string(i) + src.extension().string()));
        // A hard link gives each entry its own path without copying the media; it needs both
        // folders on one filesystem.
        fs::create_hard_link(src, files.back());
    }

    parlowen::App app;
    // The channel has to be in place before the files are added, as the loop below waits on it for
    // one result per file.
    auto [tx, rx] = parlowen::make_channel<parlowen::ProbeResult>();
    app.files.probe_sender = std::move(tx);
    app.files.probe_results = std::move(rx);

    const auto start = steady_clock::now();
    parlowen::add_files(app, files);
    std::size_t known = 0;
    // This counts results, not durations: a probe that gives no duration still moves the loop on
    // and shows up in with_duration.
    while (known < files.size()) {
        if (auto r = app.files.probe_results.try_receive()) {
            parlowen::handle_probe_result(app, *r);
            ++known;
        } else {
            std::this_thread::sleep_for(microseconds(200));
        }
    }
    const double ours = duration<double, std::milli>(steady_clock::now() - start).count();
    std::size_t with_duration = 0;
    for (const auto &job : app.files.jobs)
        with_duration += job.duration.has_value();

    // The commands run one after another, so this time includes starting a process for each file.
    const auto ff_start = steady_clock::now();
    for (const auto &f : files)
        run_command(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", f.string()});
    const double theirs = duration<double, std::milli>(steady_clock::now() - ff_start).count();

    std::printf("files: %d (%zu with a duration)\n", count, with_duration);
    std::printf("ours:    %.0f ms in all, %.2f ms per file (added until the last duration is in place)\n",
                ours, ours / count);
    std::printf("ffprobe: %.0f ms in all, %.2f ms per file (one command per file)\n", theirs, theirs / count);
    // Below 1 the list is faster: 50 ms against 200 ms prints 0.250.
    std::printf("ratio ours/ffprobe: %.3f\n", ours / theirs);
    // Only the links go; the hour-long sources stay for the next run.
    fs::remove_all(dir);
    return with_duration == files.size() ? 0 : 1;
}

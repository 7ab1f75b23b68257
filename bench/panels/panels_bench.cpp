// CPU time of one whole frame (the frame loop, every panel and Dear ImGui's render lists) with 500
// and with 5,000 files in the list, one of them being transcribed, and the pointer over the list:
// the median and the worst of the frames. Also the frame in which 5,000 files are dropped on a list
// that already holds 5,000, which checks each for a duplicate. Runs headless: a Dear ImGui context
// with the real fonts and no window. Usage: panels_bench [frames]   (default 300)

#include "app/app.h"
#include "bench_context.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace parlowen;

namespace {

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::filesystem::path recording(std::size_t i, const char *folder = "/recordings") {
    return std::string(folder) + "/interview part " + std::to_string(i) + (i % 3 == 0 ? ".mp4" : ".mp3");
}

void fill_list(App &app, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        Job job;
        job.id = i;
        job.path = recording(i);
        job.name = job.path.filename().string();
        job.is_video = i % 3 == 0;
        job.duration = 60.0 * static_cast<double>(i % 120 + 1);
        job.status.kind = i < 40 ? JobStatus::Kind::Done : JobStatus::Kind::Waiting;
        app.files.jobs.push_back(std::move(job));
    }
    app.files.next_job_id = count;
    // The 41st file is running: the list and the transcription card both show progress.
    Job &running = app.files.jobs[40];
    running.status.kind = JobStatus::Kind::Transcribing;
    running.started_at = std::chrono::steady_clock::now() - std::chrono::seconds(40);
    running.progress->known = true;
    running.progress->permille = 310;
    app.batch.current_job = running.id;
    app.files.selected_job = running.id;
    app.files.intake_notice = "Skipped 2 files that aren't audio or video.";
}

// One frame's CPU time in milliseconds.
double frame(App &app, FrameInput &input, float pointer_y) {
    ImGui::GetIO().MousePos = ImVec2(150, pointer_y);
    const double start = thread_cpu_ms();
    ImGui::NewFrame();
    update_frame(app, input);
    ImGui::Render();
    return thread_cpu_ms() - start;
}

void measure_list(std::size_t files, int frames) {
    App app;
    app.languages = {{"en", "English"}};
    app.models.present = {true, false};
    fill_list(app, files);
    std::vector<double> times;
    int vertices = 0;
    for (int i = 0; i < frames; ++i) {
        FrameInput input;
        times.push_back(frame(app, input, 200 + static_cast<float>(i % 50))); // over the rows, moving
        vertices = ImGui::GetDrawData()->TotalVtxCount;
    }
    // The first frames lay out and build caches; the rest are the steady state.
    times.erase(times.begin(), times.begin() + 5);
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("frame with %5zu files: CPU median %.3f ms, mean %.3f ms, 95th percentile %.3f ms, worst "
                "%.3f ms (%zu frames, %d vertices drawn)\n",
                files, times[times.size() / 2], sum / static_cast<double>(times.size()),
                times[times.size() * 95 / 100], times.back(), times.size(), vertices);
}

// The frame that takes a drop of `added` new files onto a list of `present`; the files do not
// exist, so their probe, on its own thread, fails each of them later.
void measure_drop(std::size_t present, std::size_t added) {
    App app;
    app.languages = {{"en", "English"}};
    app.models.present = {true, false};
    auto [probe_tx, probe_rx] = make_channel<ProbeResult>();
    app.files.probe_sender = std::move(probe_tx);
    app.files.probe_results = std::move(probe_rx);
    fill_list(app, present);
    FrameInput input;
    for (int i = 0; i < 5; ++i)
        frame(app, input, 200);
    for (std::size_t i = 0; i < added; ++i)
        input.dropped_paths.push_back(recording(i, "/elsewhere").string());
    const double ms = frame(app, input, 200);
    app.files.probe_sender = {}; // the probe holds the last sender: wait for it to end
    while (app.files.probe_results.receive()) {
    }
    std::printf("frame that takes a drop of %zu files onto %zu: CPU %.3f ms (%zu files listed)\n", added,
                present, ms, app.files.jobs.size());
}

} // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    create_bench_context();

    measure_list(500, frames);
    measure_list(5000, frames);
    measure_drop(5000, 5000);
    ImGui::DestroyContext();
    return 0;
}

// CPU time of one whole frame (the frame loop, every panel and Dear ImGui's render lists) with 500
// files in the list, one of them being transcribed, and the pointer over the list. Runs headless:
// a Dear ImGui context with the real fonts and no window. Usage: panels_bench [frames]

#include "app/app.h"
#include "platform/system_fonts.h"
#include "theme/look.h"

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

void fill_list(App &app, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        Job job;
        job.id = i;
        job.path = "/recordings/interview part " + std::to_string(i) + (i % 3 == 0 ? ".mp4" : ".mp3");
        job.name = job.path.filename().string();
        job.is_video = i % 3 == 0;
        job.duration = 60.0 * static_cast<double>(i % 120 + 1);
        job.status.kind = i < 40 ? JobStatus::Kind::Done : JobStatus::Kind::Waiting;
        app.jobs.push_back(std::move(job));
    }
    app.next_job_id = count;
    // The 41st file is running: the list and the transcription card both show progress.
    Job &running = app.jobs[40];
    running.status.kind = JobStatus::Kind::Transcribing;
    running.started_at = std::chrono::steady_clock::now() - std::chrono::seconds(40);
    running.progress->known = true;
    running.progress->permille = 310;
    app.batch.current_job = running.id;
    app.selected_job = running.id;
    app.intake_notice = "Skipped 2 files that aren't audio or video.";
}

} // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(980, 680);
    io.DeltaTime = 1.0f / 60.0f;
    install_look(find_font_faces());
    use_theme(Theme::Light);
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    App app;
    app.languages = {{"en", "English"}};
    app.models_present = {true, false};
    fill_list(app, 500);

    std::vector<double> times;
    int vertices = 0;
    for (int i = 0; i < frames; ++i) {
        io.MousePos = ImVec2(150, 200 + static_cast<float>(i % 50)); // over the rows, moving
        FrameInput input;
        const double start = thread_cpu_ms();
        ImGui::NewFrame();
        update_frame(app, input);
        ImGui::Render();
        times.push_back(thread_cpu_ms() - start);
        vertices = ImGui::GetDrawData()->TotalVtxCount;
    }
    // The first frames lay out and build caches; the rest are the steady state.
    times.erase(times.begin(), times.begin() + 5);
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf(
        "frame with 500 files: CPU median %.3f ms, mean %.3f ms, 95th percentile %.3f ms (%zu frames, "
        "%d vertices drawn)\n",
        times[times.size() / 2], sum / static_cast<double>(times.size()), times[times.size() * 95 / 100],
        times.size(), vertices);
    ImGui::DestroyContext();
    return 0;
}

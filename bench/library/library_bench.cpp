// What keeping the list and its transcripts costs:
//   1. the window's first frame with a kept list of 200 files, 20 of them holding three-hour
//      transcripts, against the first frame with no list (goal: no more than 30 ms later), the
//      real program started in turn with each data folder on an Xvfb of its own;
//   2. the first show of a three-hour transcript that was kept, from the click that selects it to
//      the end of the frame that draws it (goal: at most 20 ms), headless with the real fonts;
//   3. the store's CPU time while a three-hour file is heard, every segment committed on its own
//      (the most commits there can be), and the size of the database against its text.
// Usage: library_bench [path/to/parlowen [starts]]   (seven starts unless told)

#include "../panels/bench_context.h"
#include "app/app.h"
#include "app/library_sync.h"
#include "app/side_panel_logic.h"
#include "library/library.h"
// After the program's headers: Xlib's macros (Status, None) would rename their names.
#include "../../tests/support/process.h"
#include "../../tests/support/test_env.h"
#include "../../tests/support/x11_window.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace parlowen;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200, kLongFiles = 20, kLongSegments = 2500; // three hours at 4.3 s a segment

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Segments of about 72 characters, 4.3 seconds apart, every sixth ending a sentence before a pause.
std::vector<Segment> make_segments(int count, unsigned seed) {
    const char *words[] = {"the", "river", "was",   "quiet",   "and",  "we",     "talked", "about",
                           "old", "times", "until", "evening", "came", "slowly", "over",   "town"};
    std::vector<Segment> segments;
    unsigned state = seed;
    for (int i = 0; i < count; ++i) {
        std::string text;
        while (text.size() < 66) {
            state = state * 1103515245u + 12345u;
            text += std::string(" ") + words[(state >> 16) % 16];
        }
        text += i % 6 == 5 ? "." : ",";
        const std::int64_t start = std::int64_t{i} * 4320 + (i % 6 == 0 ? 1500 : 0);
        segments.push_back({text, start, start + 4000});
    }
    return segments;
}

// A data folder whose library holds `kFiles` finished files of `media`, every tenth with a
// three-hour transcript, the last of those shown. Gives the bytes of text kept.
std::size_t fill_library(const fs::path &data, const fs::path &media) {
    fs::create_directories(media);
    LibraryOpened opened = open_library(data / "Parlowen" / kLibraryFileName);
    if (!opened.library) {
        std::fprintf(stderr, "library: %s\n", opened.problem.c_str());
        std::exit(1);
    }
    std::vector<LibraryWrite> writes;
    std::size_t text = 0;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path file = media / ("recording " + std::to_string(i) + ".mp3");
        std::ofstream(file) << "not really a recording " << i;
        Job job;
        job.id = static_cast<JobId>(i);
        job.path = file;
        job.duration = 10800;
        job.status.kind = JobStatus::Kind::Done;
        if (i % (kFiles / kLongFiles) == kFiles / kLongFiles - 1)
            for (Segment &s : make_segments(kLongSegments, static_cast<unsigned>(i)))
                job.segments.push_back(std::move(s));
        for (const Segment &s : job.segments)
            text += s.text.size();
        writes.push_back({LibraryWrite::Add{kept_file_of(job)}});
    }
    writes.push_back({LibraryWrite::Show{kFiles - 1}});
    if (const auto problem = apply_writes(*opened.library, writes)) {
        std::fprintf(stderr, "library: %s\n", problem->c_str());
        std::exit(1);
    }
    return text;
}

// The milliseconds from `start` to the first drawn frame of the program's window (-1 when none
// came within 30 s), as the window benchmark takes it.
double first_frame(Display *d, steady_clock::time_point start) {
    Window w = 0;
    while (steady_clock::now() - start < seconds(30)) {
        if (!w)
            w = test::find_window(d, DefaultRootWindow(d), "Parlowen");
        if (w) {
            XWindowAttributes a{};
            XGetWindowAttributes(d, w, &a);
            if (a.map_state == IsViewable)
                if (XImage *img = XGetImage(d, w, 500, 300, 1, 1, AllPlanes, ZPixmap)) {
                    const unsigned long px = XGetPixel(img, 0, 0);
                    XDestroyImage(img);
                    if (px != 0)
                        return duration<double, std::milli>(steady_clock::now() - start).count();
                }
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void first_frames(const std::string &program, int starts, const fs::path &kept, const fs::path &empty) {
    test::Xvfb x;
    Display *d = test::open_display(x.display());
    std::vector<double> with_list, without;
    for (int i = 0; i < starts; ++i) // in turn, so that both see the same state of the machine
        for (const fs::path &data : {empty, kept}) {
            const auto start = steady_clock::now();
            test::ChildProcess app({program, "--theme", "light"},
                                   {{"LOCALAPPDATA", data.string()},
                                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (data / "no-bus").string()}});
            const double ms = first_frame(d, start);
            if (ms < 0) {
                std::fprintf(stderr, "no first frame: %s\n", app.stderr_text().c_str());
                std::exit(1);
            }
            (data == kept ? with_list : without).push_back(ms);
        }
    XCloseDisplay(d);
    const double a = median(with_list), b = median(without);
    std::printf("first frame, median of %d starts: %.0f ms with the kept list, %.0f ms without: %+.0f ms "
                "(goal: at most +30 ms)\n",
                starts, a, b, a - b);
}

void first_show(const fs::path &kept) {
    create_bench_context();
    setenv("LOCALAPPDATA", kept.c_str(), 1);
    App app;
    open_app_library(app);
    ImGuiIO &io = ImGui::GetIO();
    const auto frame = [&] {
        FrameInput input;
        ImGui::NewFrame();
        update_frame(app, input);
        ImGui::Render();
    };
    frame();
    frame();
    // Shown for the first time: the click, the text read on the library's thread, the frame.
    const JobId id = kFiles / kLongFiles - 1; // the first three-hour file
    io.MousePos = ImVec2(600, 300);
    const auto start = steady_clock::now();
    const double cpu = thread_cpu_ms();
    select_job(app, id);
    const Job *job = app.files.find(id);
    while (job->paragraphs.empty())
        frame();
    frame(); // the one that draws it, laid out
    const double wall = duration<double, std::milli>(steady_clock::now() - start).count();
    std::printf("first show of a kept three-hour transcript (%zu segments, %zu paragraphs): %.1f ms from the "
                "click to the end of the frame that draws it (%.1f ms of it on the window's thread; goal: at "
                "most 20 ms)\n",
                job->segments.size(), job->paragraphs.size(), wall, thread_cpu_ms() - cpu);
    app.library.writer.reset();
    ImGui::DestroyContext();
}

void store_costs(const fs::path &folder, std::size_t kept_text, const fs::path &kept_file) {
    LibraryOpened opened = open_library(folder / kLibraryFileName);
    if (!opened.library)
        std::exit(1);
    Job job;
    job.id = 0;
    job.path = "/recordings/long.mp3";
    if (apply_writes(*opened.library, {{LibraryWrite::Add{kept_file_of(job)}}}))
        std::exit(1);
    const std::vector<Segment> heard = make_segments(kLongSegments, 3);
    const auto start = steady_clock::now();
    const double cpu = thread_cpu_ms();
    for (const Segment &s : heard)
        if (apply_writes(*opened.library, {{LibraryWrite::Heard{0, s}}}))
            std::exit(1);
    const double cpu_ms = thread_cpu_ms() - cpu;
    const double wall_ms = duration<double, std::milli>(steady_clock::now() - start).count();
    std::printf("the store while a three-hour file is heard (%d segments, one commit each): %.0f ms of CPU, "
                "%.0f ms in all with the disk's syncs\n",
                kLongSegments, cpu_ms, wall_ms);
    std::error_code ec;
    const auto bytes = fs::file_size(kept_file, ec);
    std::printf("the kept list's database: %.1f MB for %.1f MB of text (%.2f times the text)\n",
                static_cast<double>(bytes) / 1e6, static_cast<double>(kept_text) / 1e6,
                static_cast<double>(bytes) / static_cast<double>(kept_text));
}

} // namespace

int main(int argc, char **argv) {
    const std::string program = argc > 1 ? argv[1] : "build/parlowen";
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const fs::path root = make_temp_folder("parlowen-library-bench-");
    const fs::path kept = root / "kept", empty = root / "empty";
    fs::create_directories(empty);
    const std::size_t text = fill_library(kept, root / "media");

    first_frames(program, starts, kept, empty);
    first_show(kept);
    store_costs(root / "store", text, kept / "Parlowen" / kLibraryFileName);
    fs::remove_all(root);
    return 0;
}

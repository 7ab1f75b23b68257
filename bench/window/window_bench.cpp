// Start-up and idle cost of the real window: the time from starting the program to its first
// drawn frame (the first pixel with the panel fill), as the median of several starts, against the
// same time of a bare window of SDL and OpenGL (bare_window, built beside this benchmark), started
// in turn with the program in the same run; and the CPU time an open, idle window uses over ten
// seconds. Runs its own Xvfb. The goal: the first frame within 1.25 times the bare window's.
// Usage: window_bench [path/to/parlowen [starts [path/to/bare_window]]] (five starts unless told)

#include "../../tests/support/process.h"
#include "../../tests/support/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

using namespace std::chrono;
using parlowen::test::ChildProcess;
using parlowen::test::find_window;

namespace {

// User plus system CPU seconds of a process.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The milliseconds from `start` to the first drawn frame of the window titled `title` (-1 when
// none came within 30 s).
double first_frame(Display *d, steady_clock::time_point start, const char *title = "Parlowen") {
    Window w = 0;
    while (steady_clock::now() - start < seconds(30)) {
        if (!w)
            w = find_window(d, DefaultRootWindow(d), title);
        if (w) {
            XWindowAttributes a{};
            XGetWindowAttributes(d, w, &a);
            if (a.map_state == IsViewable) {
                XImage *img = XGetImage(d, w, 500, 300, 1, 1, AllPlanes, ZPixmap);
                if (img) {
                    const unsigned long px = XGetPixel(img, 0, 0);
                    XDestroyImage(img);
                    if (px != 0) // anything but the black of a window never drawn
                        return duration<double, std::milli>(steady_clock::now() - start).count();
                }
            }
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    const std::string program = argc > 1 ? argv[1] : "build/parlowen";
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string bare = argc > 3 ? argv[3] : PARLOWEN_BARE_WINDOW;
    parlowen::test::Xvfb x;
    Display *d = parlowen::test::open_display(x.display());
    char data[] = "/tmp/parlowen-bench-XXXXXX";
    mkdtemp(data);

    // Turn about, so that both see the same state of a shared machine.
    std::vector<double> times, bare_times;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (int i = 0; i < starts; ++i) {
        {
            const auto start = steady_clock::now();
            ChildProcess window({bare});
            bare_times.push_back(first_frame(d, start, "Bare window"));
        }
        const auto start = steady_clock::now();
        ChildProcess app({program}, {{"LOCALAPPDATA", data}});
        times.push_back(first_frame(d, start));
        std::printf("start %d to first drawn frame: %.0f ms (bare window: %.0f ms)\n", i + 1, times.back(),
                    bare_times.back());
        if (times.back() < 0 || bare_times.back() < 0)
            return 1;
    } // each start's window closes with its process
    const double first_frame_ms = median(times), bare_ms = median(bare_times);
    std::printf("start to first drawn frame, median of %d: %.0f ms\n", starts, first_frame_ms);
    std::printf("bare SDL and OpenGL window, median of %d: %.0f ms\n", starts, bare_ms);
    std::printf("ratio: %.2f (goal: at most 1.25)\n", first_frame_ms / bare_ms);

    ChildProcess app({program}, {{"LOCALAPPDATA", data}});
    if (first_frame(d, steady_clock::now()) < 0)
        return 1;
    std::this_thread::sleep_for(seconds(2)); // let start-up work settle
    const double before = cpu_seconds(app.pid());
    std::this_thread::sleep_for(seconds(10));
    const double used = cpu_seconds(app.pid()) - before;
    std::printf("CPU used by the idle window over 10 s: %.3f s (%.2f%% of one core)\n", used, used * 10.0);
    XCloseDisplay(d);
    return 0;
}

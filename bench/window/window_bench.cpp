// Start-up and idle cost of the real window: the time from starting the program to its first
// drawn frame (the first pixel with the panel fill), as the median of several starts, and the CPU
// time an open, idle window uses over ten seconds. Runs its own Xvfb.
// Usage: window_bench [path/to/parlowen [starts]] (five starts unless told)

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

// The milliseconds from `start` to the program's first drawn frame (-1 when none came within
// 30 s).
double first_frame(Display *d, steady_clock::time_point start) {
    Window w = 0;
    while (steady_clock::now() - start < seconds(30)) {
        if (!w)
            w = find_window(d, DefaultRootWindow(d), "Parlowen");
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
    parlowen::test::Xvfb x;
    Display *d = parlowen::test::open_display(x.display());
    char data[] = "/tmp/parlowen-bench-XXXXXX";
    mkdtemp(data);

    std::vector<double> times;
    for (int i = 0; i < starts; ++i) {
        const auto start = steady_clock::now();
        ChildProcess app({program}, {{"LOCALAPPDATA", data}});
        times.push_back(first_frame(d, start));
        std::printf("start %d to first drawn frame: %.0f ms\n", i + 1, times.back());
        if (times.back() < 0)
            return 1;
    } // each start's window closes with its process
    std::sort(times.begin(), times.end());
    const double first_frame_ms = times[times.size() / 2];
    std::printf("start to first drawn frame, median of %d: %.0f ms\n", starts, first_frame_ms);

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

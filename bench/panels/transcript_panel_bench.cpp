// CPU time of one whole frame (the frame loop, every panel and Dear ImGui's render lists) at
// 980 x 680 with a long transcript selected and a search for "harbour" active, its 100th match
// centred: a three-hour transcript (about 2,500 segments, 400 paragraphs, 180,000 characters, 200
// matches) beside a five-minute one, and a day-long one of 20,000 segments (1,600 matches). Also
// the frame that lays each out first, and frames while the three-hour one is still being heard,
// with one new segment per frame. Runs headless: a Dear ImGui context with the real fonts and no
// window. Usage: transcript_panel_bench [frames]   (default 200)

#include "app/app.h"
#include "bench_context.h"
#include "transcript/search.h"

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

// Segments of about 72 characters, 4.3 seconds apart; every sixth ends a sentence before a pause
// (a new paragraph); two in every 25 hold "harbour" (200 matches in 2,500 segments).
std::vector<Segment> make_segments(int count) {
    const char *words[] = {"the", "river", "was",   "quiet",   "and",  "we",     "talked", "about",
                           "old", "times", "until", "evening", "came", "slowly", "over",   "town"};
    std::vector<Segment> segments;
    unsigned state = 7;
    for (int i = 0; i < count; ++i) {
        std::string text;
        while (text.size() < 66) {
            state = state * 1103515245u + 12345u;
            text += std::string(" ") + words[(state >> 16) % 16];
        }
        if (i % 25 == 3 || i % 25 == 15)
            text += " harbour";
        text += i % 6 == 5 ? "." : ",";
        const std::int64_t start = std::int64_t{i} * 4320 + (i % 6 == 0 ? 1500 : 0);
        segments.push_back({text, start, start + 4000});
    }
    return segments;
}

// An App showing one job with `segments` and the search for "harbour" at its `match`th match.
App make_app(const std::vector<Segment> &segments, JobStatus::Kind status, std::uint64_t match) {
    App app;
    app.languages = {{"en", "English"}};
    app.models.present = {true, false};
    Job job;
    job.id = 0;
    job.path = "/recordings/council meeting.mp3";
    job.name = job.path.filename().string();
    job.duration = static_cast<double>(segments.back().end_ms) / 1000.0;
    job.status.kind = status;
    job.language_code = "en";
    job.language_auto = true;
    for (const Segment &s : segments)
        append_segment(job, s);
    app.files.jobs.push_back(std::move(job));
    app.files.next_job_id = 1;
    app.files.selected_job = 0;
    app.transcript_view.search_query = "harbour";
    app.transcript_view.search_match = match;
    app.transcript_view.scroll_to_match = true;
    return app;
}

struct Times {
    double first = 0;
    std::vector<double> frames; // sorted
    int vertices = 0;           // drawn in the last frame
    double median() const { return frames[frames.size() / 2]; }
    double p95() const { return frames[frames.size() * 95 / 100]; }
    double worst() const { return frames.back(); }
};

// Draws `frames` frames after a few to settle; `each` runs before every frame, outside the time.
template <class Each> Times measure(App &app, int frames, Each each) {
    ImGuiIO &io = ImGui::GetIO();
    Times t;
    for (int i = 0; i < frames + 5; ++i) {
        each(i);
        io.MousePos = ImVec2(600, 300); // over the text
        FrameInput input;
        const double start = thread_cpu_ms();
        ImGui::NewFrame();
        update_frame(app, input);
        ImGui::Render();
        const double ms = thread_cpu_ms() - start;
        t.vertices = ImGui::GetDrawData()->TotalVtxCount;
        if (i == 0)
            t.first = ms;
        else if (i >= 5)
            t.frames.push_back(ms);
    }
    std::sort(t.frames.begin(), t.frames.end());
    return t;
}

void report(const char *what, const App &app, const Times &t) {
    const Job &job = app.files.jobs.front();
    std::size_t characters = 0;
    for (const Paragraph &p : job.paragraphs)
        characters += p.text.size();
    const std::size_t matches = find_matches(app.transcript_view.search_query, job.paragraphs).size();
    std::printf("%-34s %5zu segments %4zu paragraphs %7zu characters %4zu matches: CPU median %.3f ms, "
                "95th percentile %.3f ms, worst %.3f ms, first frame %.3f ms (%d vertices)\n",
                what, job.segments.size(), job.paragraphs.size(), characters, matches, t.median(), t.p95(),
                t.worst(), t.first, t.vertices);
}

} // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    create_bench_context();

    const std::vector<Segment> three_hours = make_segments(2500);
    const std::vector<Segment> five_minutes(three_hours.begin(), three_hours.begin() + 70);
    {
        App app = make_app(five_minutes, JobStatus::Kind::Done, 2);
        report("five minutes, done, searched:", app, measure(app, frames, [](int) {}));
    }
    {
        App app = make_app(three_hours, JobStatus::Kind::Done, 100);
        report("three hours, done, searched:", app, measure(app, frames, [](int) {}));
    }
    {
        App app = make_app(make_segments(20000), JobStatus::Kind::Done, 800);
        report("20,000 segments, done, searched:", app, measure(app, frames, [](int) {}));
        // The query changes in every frame, as while it is typed: each frame searches it all.
        const char *typed[] = {"h", "ha", "har", "harb", "harbo", "harbou", "harbour"};
        report("20,000 segments, query typed:", app, measure(app, frames, [&](int i) {
                   app.transcript_view.search_query = typed[i % 7];
                   app.transcript_view.search_match = 0;
                   app.transcript_view.scroll_to_match = true;
               }));
    }
    {
        // Still being heard, at its end, with the last segments arriving one per frame and a
        // search without matches (so the view follows the end).
        const std::size_t arriving = static_cast<std::size_t>(frames) + 5;
        const std::vector<Segment> before(three_hours.begin(),
                                          three_hours.end() - static_cast<long>(arriving));
        App app = make_app(before, JobStatus::Kind::Transcribing, 0);
        app.transcript_view.search_query = "lighthouse";
        report("three hours, heard, growing:", app, measure(app, frames, [&](int i) {
                   append_segment(app.files.jobs.front(),
                                  three_hours[before.size() + static_cast<std::size_t>(i)]);
               }));
    }
    ImGui::DestroyContext();
    return 0;
}

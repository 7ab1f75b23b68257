// A three-hour transcript (2,500 segments, about 400 paragraphs and 180,000 characters) on the
// interface thread: appending every segment as it arrives, regrouping only the last paragraph,
// beside regrouping all paragraphs after each one; the word count; one search with 200 matches;
// and the three export formats. CPU time of this thread, median of several runs.
// Usage: transcript_bench [runs]   (default 5)

#include "transcript/export.h"
#include "transcript/search.h"
#include "transcript/transcript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace parlowen;

namespace {

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Median CPU time of `runs` calls of `work`, in milliseconds.
double median_ms(int runs, const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = thread_cpu_ms();
        work();
        times.push_back(thread_cpu_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Segments of about 72 characters, 4.3 seconds apart; every sixth ends a sentence before a pause
// (a new paragraph); every twelfth and a half holds "harbour" (200 matches).
std::vector<Segment> three_hours() {
    const char *words[] = {"the", "river", "was",   "quiet",   "and",  "we",     "talked", "about",
                           "old", "times", "until", "evening", "came", "slowly", "over",   "town"};
    std::vector<Segment> segments;
    unsigned state = 7;
    for (int i = 0; i < 2500; ++i) {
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

struct Holder {
    std::vector<Segment> segments;
    std::vector<Paragraph> paragraphs;
    ParagraphTail paragraph_tail;
    Corrections corrections;
};

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<Segment> segments = three_hours();
    std::size_t characters = 0;
    for (const Segment &s : segments)
        characters += s.text.size();

    Holder t;
    const double incremental = median_ms(runs, [&] {
        clear_transcript(t);
        for (const Segment &s : segments)
            append_segment(t, s);
    });
    const double rebuilding = median_ms(std::max(1, runs / 2), [&] {
        Holder r;
        for (const Segment &s : segments) {
            r.segments.push_back(s);
            r.paragraphs = rebuild_paragraphs(r.segments);
        }
    });
    std::printf("transcript: %zu segments, %zu paragraphs, %zu characters, %llu words\n", segments.size(),
                t.paragraphs.size(), characters, static_cast<unsigned long long>(word_count(t)));
    std::printf("append all segments, regrouping the last paragraph:  %9.2f ms (%.2f us per segment)\n",
                incremental, incremental * 1000 / static_cast<double>(segments.size()));
    std::printf("append all segments, regrouping every paragraph:     %9.2f ms (%.2f ms for the last one)\n",
                rebuilding, median_ms(runs, [&] { (void)rebuild_paragraphs(segments); }));

    volatile std::uint64_t sink = 0;
    std::printf("word count, kept while appending:   %9.4f ms\n",
                median_ms(runs, [&] { sink = sink + word_count(t); }));
    std::printf("word count, counted afresh:         %9.4f ms\n",
                median_ms(runs, [&] { sink = sink + word_count(t.paragraphs); }));
    std::size_t matches = 0;
    const double search =
        median_ms(runs * 20, [&] { matches = find_matches("Harbour", t.paragraphs).size(); });
    std::printf("find_matches \"Harbour\" (%zu matches): %9.4f ms\n", matches, search);
    for (ExportFormat format : {ExportFormat::Txt, ExportFormat::Srt, ExportFormat::Vtt}) {
        std::size_t bytes = 0;
        const double ms =
            median_ms(runs, [&] { bytes = export_text(format, t.segments, t.paragraphs).size(); });
        std::printf("export %s (%zu bytes):              %9.2f ms\n",
                    std::string(export_extension(format)).c_str(), bytes, ms);
    }
    return 0;
}

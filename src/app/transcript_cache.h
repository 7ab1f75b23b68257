#pragma once
// What the transcript panel keeps from one frame to the next so that a transcript of hours costs
// little per frame: the search matches of the shown transcript and the wrapped rows of its
// paragraphs. While a run goes on, only its last paragraph changes and new ones are added after
// it, so only those are searched or laid out again. GUI thread only.

#include "engine/job.h"
#include "transcript/search.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlowen {

// How far a job's transcript had come when a cache entry was made.
struct TranscriptStamp {
    std::optional<JobId> job;                                 // empty: nothing was cached
    std::optional<std::chrono::steady_clock::time_point> run; // the job's started_at, new for each run
    std::size_t segments = 0;
    std::size_t paragraphs = 0;
    std::size_t last_size = 0;     // bytes of the last paragraph
    std::uint64_t corrections = 0; // the corrections' revision: any paragraph may have changed
    bool operator==(const TranscriptStamp &) const = default;
};

TranscriptStamp stamp_of(const Job &job);

// How many leading paragraphs of the transcript that `now` describes are still those `before`
// saw: all of them when nothing changed; all but the last when the same run of the same job only
// grew; none otherwise (another job, another run, a transcript that was emptied, or a correction).
std::size_t kept_paragraphs(const TranscriptStamp &before, const TranscriptStamp &now);

// The search matches of one transcript for one query.
struct SearchCache {
    TranscriptStamp stamp;
    std::string query;
    std::u32string folded;
    std::vector<SearchMatch> matches;
};

// find_matches(query, job's paragraphs), or nothing without a job, searching only the paragraphs
// that changed since the last call.
const std::vector<SearchMatch> &update_matches(SearchCache &cache, const Job *job, std::string_view query);

// One line of a wrapped paragraph: a byte range of its text.
struct RowSpan {
    std::uint32_t begin = 0, end = 0;
};

// The shown transcript's paragraphs wrapped at one width in one font, and where each paragraph's
// row starts in the scrolling area (tops has one more entry: the end of the last row's spacing).
struct TranscriptLayout {
    TranscriptStamp stamp;
    float wrap_width = -1.0f;
    const void *font = nullptr;
    int font_builds = -1; // a new font atlas may change the advances of characters noted since
    std::vector<std::vector<RowSpan>> rows;
    std::vector<float> tops;
};

// A place in a transcript's text: a paragraph and a byte offset on a character boundary in it.
struct TextPoint {
    std::size_t paragraph = 0;
    std::size_t offset = 0;
    auto operator<=>(const TextPoint &) const = default;
};

// The text selected with the mouse: from where the drag began (anchor) to where it is (caret),
// in the transcript of one run of one job. Empty when both ends are the same place.
struct TextSelection {
    TranscriptStamp of; // job and run; the counts are not used
    TextPoint anchor, caret;
    bool empty() const { return anchor == caret; }
};

// The selection's ends in text order, moved onto the transcript as it is now (a paragraph that
// shrank, or a selection of another job or run, gives an empty selection at the start).
std::pair<TextPoint, TextPoint> ordered_selection(const TextSelection &selection, const Job &job);

// The selected text: the pieces of each paragraph it covers, paragraphs apart by a blank line as
// "Copy all" sets them apart.
std::string selected_text(const std::vector<Paragraph> &paragraphs, TextPoint from, TextPoint to);

} // namespace parlowen

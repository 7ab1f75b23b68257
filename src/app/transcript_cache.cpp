/*
 * Keeps the search matches of a growing transcript up to date at little cost, and turns a mouse
 * selection into text. A stamp records how far a job had come; comparing two stamps tells how many
 * leading paragraphs still hold, and only those after them are searched again. Selections are
 * fitted to the present text by ordered_selection before selected_text cuts the pieces out.
 */
#include "app/transcript_cache.h"

#include <algorithm>

namespace parlowen {

TranscriptStamp stamp_of(const Job &job) {
    return TranscriptStamp{job.id,
                           job.started_at,
                           job.segments.size(),
                           job.paragraphs.size(),
                           job.paragraphs.empty() ? 0 : job.paragraphs.back().text.size(),
                           job.corrections.revision};
}

std::size_t kept_paragraphs(const TranscriptStamp &before, const TranscriptStamp &now) {
    // The corrections revision does not say which paragraph was edited, so a change of it gives up
    // all of them.
    if (!before.job || before.job != now.job || before.run != now.run ||
        before.corrections != now.corrections)
        return 0;
    if (before == now)
        return now.paragraphs;
    // A transcript changes only by appending (the last paragraph grows, new ones follow) or by
    // being emptied for a new run; anything that shrank was emptied in between.
    if (now.segments < before.segments || now.paragraphs < before.paragraphs || before.paragraphs == 0)
        return 0;
    // The former last paragraph may have grown, so it is not counted: going from 5 paragraphs to 7
    // keeps 4, and indices 4 to 6 are searched.
    return before.paragraphs - 1;
}

const std::vector<SearchMatch> &update_matches(SearchCache &cache, const Job *job, std::string_view query) {
    if (!job) {
        // An empty stamp matches no job, so the next one shown is searched from its first
        // paragraph even if the query stayed the same.
        cache.stamp = {};
        cache.matches.clear();
        return cache.matches;
    }
    const TranscriptStamp now = stamp_of(*job);
    // Stays 0 when the query changed, which drops the old matches even if the transcript is the
    // same.
    std::size_t kept = 0;
    if (cache.query == query) {
        kept = kept_paragraphs(cache.stamp, now);
    } else {
        cache.query = std::string(query);
        cache.folded = fold_query(query);
    }
    if (cache.stamp == now && kept == now.paragraphs)
        return cache.matches;
    // The binary search needs matches sorted by paragraph, which holds because paragraphs are
    // searched in rising order. With 4 kept, matches in paragraphs 1, 3, 4 and 4 lose the last
    // two.
    cache.matches.erase(std::lower_bound(cache.matches.begin(), cache.matches.end(), kept,
                                         [](const SearchMatch &m, std::size_t p) { return m.paragraph < p; }),
                        cache.matches.end());
    for (std::size_t i = kept; i < job->paragraphs.size(); ++i)
        find_matches_in(cache.folded, job->paragraphs[i].text, i, cache.matches);
    cache.stamp = now;
    return cache.matches;
}

} // namespace parlowen

namespace parlowen {

namespace {

// `point` moved onto `paragraphs`: into the last paragraph at most, and back onto a character
// boundary (the last paragraph of a running transcript may have been rebuilt under it).
TextPoint clamp_point(TextPoint point, const std::vector<Paragraph> &paragraphs) {
    if (paragraphs.empty())
        return {};
    if (point.paragraph >= paragraphs.size())
        return {paragraphs.size() - 1, paragraphs.back().text.size()};
    const std::string &text = paragraphs[point.paragraph].text;
    point.offset = std::min(point.offset, text.size());
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the offset steps back to its first
    // byte: offset 1 inside the two bytes of "é" becomes 0. The end of the text is a boundary
    // already and is not read.
    while (point.offset > 0 && point.offset < text.size() &&
           (static_cast<unsigned char>(text[point.offset]) & 0xC0) == 0x80)
        --point.offset;
    return point;
}

} // namespace

std::pair<TextPoint, TextPoint> ordered_selection(const TextSelection &selection, const Job &job) {
    if (selection.of.job != job.id || selection.of.run != job.started_at)
        return {};
    TextPoint a = clamp_point(selection.anchor, job.paragraphs);
    TextPoint b = clamp_point(selection.caret, job.paragraphs);
    // Compared after clamping, by paragraph and then offset; a drag backwards has its caret before
    // its anchor.
    if (b < a)
        std::swap(a, b);
    return {a, b};
}

std::string selected_text(const std::vector<Paragraph> &paragraphs, TextPoint from, TextPoint to) {
    std::string out;
    // Expects from not to lie after to, as ordered_selection returns them; the end offset is
    // exclusive. From {0, 3} to {1, 2} over "Hello" and "World" gives "lo", a blank line, "Wo".
    // The bound on p covers a transcript without paragraphs.
    for (std::size_t p = from.paragraph; p <= to.paragraph && p < paragraphs.size(); ++p) {
        const std::string &text = paragraphs[p].text;
        const std::size_t begin = p == from.paragraph ? std::min(from.offset, text.size()) : 0;
        const std::size_t end = p == to.paragraph ? std::min(to.offset, text.size()) : text.size();
        if (p != from.paragraph)
            out += "\n\n";
        if (begin < end)
            out.append(text, begin, end - begin);
    }
    return out;
}

} // namespace parlowen

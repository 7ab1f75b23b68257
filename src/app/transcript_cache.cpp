#include "app/transcript_cache.h"

#include <algorithm>

namespace parlowen {

TranscriptStamp stamp_of(const Job &job) {
    return TranscriptStamp{job.id, job.started_at, job.segments.size(), job.paragraphs.size(),
                           job.paragraphs.empty() ? 0 : job.paragraphs.back().text.size()};
}

std::size_t kept_paragraphs(const TranscriptStamp &before, const TranscriptStamp &now) {
    if (!before.job || before.job != now.job || before.run != now.run)
        return 0;
    if (before == now)
        return now.paragraphs;
    // A transcript changes only by appending (the last paragraph grows, new ones follow) or by
    // being emptied for a new run; anything that shrank was emptied in between.
    if (now.segments < before.segments || now.paragraphs < before.paragraphs || before.paragraphs == 0)
        return 0;
    return before.paragraphs - 1;
}

const std::vector<SearchMatch> &update_matches(SearchCache &cache, const Job *job, std::string_view query) {
    if (!job) {
        cache.stamp = {};
        cache.matches.clear();
        return cache.matches;
    }
    const TranscriptStamp now = stamp_of(*job);
    std::size_t kept = 0;
    if (cache.query == query) {
        kept = kept_paragraphs(cache.stamp, now);
    } else {
        cache.query = std::string(query);
        cache.folded = fold_query(query);
    }
    if (cache.stamp == now && kept == now.paragraphs)
        return cache.matches;
    cache.matches.erase(std::lower_bound(cache.matches.begin(), cache.matches.end(), kept,
                                         [](const SearchMatch &m, std::size_t p) { return m.paragraph < p; }),
                        cache.matches.end());
    for (std::size_t i = kept; i < job->paragraphs.size(); ++i)
        find_matches_in(cache.folded, job->paragraphs[i].text, i, cache.matches);
    cache.stamp = now;
    return cache.matches;
}

} // namespace parlowen

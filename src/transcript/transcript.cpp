#include "transcript/transcript.h"

#include "util/unicode.h"

#include <algorithm>

namespace parlowen {

namespace {

// Pauses and lengths that decide whether a segment continues the last paragraph. After a sentence
// end a shorter pause already reads as a new thought, and paragraphs are kept shorter.
constexpr std::int64_t kSentenceGapMs = 1000;
constexpr std::size_t kSentenceLength = 450;
constexpr std::int64_t kRunOnGapMs = 2500;
constexpr std::size_t kRunOnLength = 1200;

constexpr char32_t kEighthNote = 0x266A;

// A tag such as "(laughs)" that covers the whole text: it opens with `open` and its first `close`
// is its last character.
bool is_whole_tag(std::string_view text, char open, char close) {
    return text.size() >= 2 && text.front() == open && text.find(close) == text.size() - 1;
}

bool is_filler_char(char32_t c) {
    return c == U' ' || c == U'*' || c == U'-' || c == U'.' || c == kEighthNote;
}

bool is_closing_mark(char32_t c) {
    return c == U'"' || c == U'\'' || c == 0x201D || c == 0x2019 || c == U')' || c == 0x00BB;
}

bool is_sentence_end(char32_t c) {
    return c == U'.' || c == U'?' || c == U'!' || c == 0x2026 || c == 0x3002 || c == 0xFF1F || c == 0xFF01;
}

// Whether the text ends a sentence, looking through closing quotes and parentheses: 'word."' does.
bool ends_sentence(std::string_view text) {
    text = trim_trailing_white_space(text);
    while (!text.empty()) {
        std::size_t start = text.size();
        const char32_t last = decode_last_utf8(text, start);
        if (!is_closing_mark(last))
            return is_sentence_end(last);
        text = text.substr(0, start);
    }
    return false;
}

// start - end, or 0 when the segments overlap; computed without overflow for any two times.
std::int64_t gap_ms(std::int64_t start, std::int64_t end) {
    if (start <= end)
        return 0;
    const auto gap = static_cast<std::uint64_t>(start) - static_cast<std::uint64_t>(end);
    return gap > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(gap);
}

// The texts of the speech segments among segments[first, end), joined as they were heard.
std::string speech_text(const std::vector<Segment> &segments, std::size_t first, std::size_t end) {
    std::string text;
    for (std::size_t i = first; i < end && i < segments.size(); ++i)
        if (!is_noise(segments[i].text))
            text += segments[i].text;
    return text;
}

std::uint64_t count_words(std::string_view text) {
    std::uint64_t words = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const bool space = is_white_space(decode_utf8(text, pos));
        if (!space && !in_word)
            ++words;
        in_word = !space;
    }
    return words;
}

} // namespace

bool is_noise(std::string_view text) {
    text = trim_white_space(text);
    if (text.empty())
        return true;
    // A tag followed by words, like "(laughs) Yes." or "[music] [applause]", falls through to the
    // character test and is kept as speech.
    if (is_whole_tag(text, '(', ')') || is_whole_tag(text, '[', ']'))
        return true;
    for (std::size_t pos = 0; pos < text.size();)
        if (!is_filler_char(decode_utf8(text, pos)))
            return false;
    return true;
}

std::vector<Paragraph> rebuild_paragraphs(const std::vector<Segment> &segments) {
    std::vector<Paragraph> paragraphs;
    const Segment *previous = nullptr; // the last segment that was not noise
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const Segment &segment = segments[index];
        if (is_noise(segment.text))
            continue;
        bool join = false;
        if (previous) {
            const std::int64_t gap = gap_ms(segment.start_ms, previous->end_ms);
            // The paragraph as built so far, before this segment: it may end one segment past the limit.
            const std::size_t length = count_scalars(paragraphs.back().text);
            join = ends_sentence(previous->text) ? gap < kSentenceGapMs && length < kSentenceLength
                                                 : gap < kRunOnGapMs && length < kRunOnLength;
        }
        if (join) {
            // No separator: the recogniser's leading space already separates the words.
            paragraphs.back().text += segment.text;
            paragraphs.back().end_ms = segment.end_ms;
            paragraphs.back().end_segment = index + 1;
        } else {
            paragraphs.push_back({std::string(trim_leading_white_space(segment.text)), segment.start_ms,
                                  segment.end_ms, index, index + 1});
        }
        previous = &segment;
    }
    for (Paragraph &p : paragraphs)
        p.text = std::string(trim_white_space(p.text));
    return paragraphs;
}

void extend_paragraphs(std::vector<Paragraph> &paragraphs, ParagraphTail &tail, const Segment &segment) {
    ++tail.segments;
    if (is_noise(segment.text))
        return;
    bool join = false;
    if (!paragraphs.empty()) {
        const std::int64_t gap = gap_ms(segment.start_ms, tail.previous_end_ms);
        join = tail.previous_ends_sentence ? gap < kSentenceGapMs && tail.length < kSentenceLength
                                           : gap < kRunOnGapMs && tail.length < kRunOnLength;
    }
    if (join) {
        tail.text += segment.text;
        paragraphs.back().end_ms = segment.end_ms;
        paragraphs.back().end_segment = tail.segments;
        paragraphs.back().corrected = false;
    } else {
        if (!paragraphs.empty())
            tail.words_before += count_words(paragraphs.back().text);
        tail.text = trim_leading_white_space(segment.text);
        paragraphs.push_back({{}, segment.start_ms, segment.end_ms, tail.segments - 1, tail.segments});
    }
    // Counted afresh rather than added up: bytes of a broken character at the end of one segment
    // and the start of the next can decode as one character once joined.
    tail.length = count_scalars(tail.text);
    paragraphs.back().text = trim_white_space(tail.text);
    tail.words = tail.words_before + count_words(paragraphs.back().text);
    tail.paragraphs = paragraphs.size();
    tail.previous_end_ms = segment.end_ms;
    tail.previous_ends_sentence = ends_sentence(segment.text);
}

std::uint64_t word_count(const std::vector<Paragraph> &paragraphs) {
    std::uint64_t words = 0;
    for (const Paragraph &p : paragraphs)
        words += count_words(p.text);
    return words;
}

namespace {

// The correction's text and then what the segments heard since it was made said. Those segments
// keep their leading space, which sets them apart from it as it set them apart from the segment
// before.
std::string shown_text(const std::vector<Segment> &segments, const Paragraph &paragraph,
                       const Correction &correction) {
    const std::size_t later = std::max(correction.end_segment, paragraph.first_segment);
    return std::string(
        trim_white_space(correction.text + speech_text(segments, later, paragraph.end_segment)));
}

void show_paragraph(const std::vector<Segment> &segments, Paragraph &paragraph,
                    const Correction *correction) {
    paragraph.text =
        correction ? shown_text(segments, paragraph, *correction) : heard_text(segments, paragraph);
    paragraph.corrected = correction != nullptr;
}

// Where the correction of the paragraph from `first_segment` is, or would go, in the ordered list.
template <typename List> auto correction_at(List &corrections, std::size_t first_segment) {
    return std::lower_bound(corrections.begin(), corrections.end(), first_segment,
                            [](const Correction &c, std::size_t first) { return c.first_segment < first; });
}

bool tail_in_step(const std::vector<Segment> &segments, const std::vector<Paragraph> &paragraphs,
                  const ParagraphTail &tail) {
    return tail.segments == segments.size() && tail.paragraphs == paragraphs.size();
}

} // namespace

std::string heard_text(const std::vector<Segment> &segments, const Paragraph &paragraph) {
    return std::string(
        trim_white_space(speech_text(segments, paragraph.first_segment, paragraph.end_segment)));
}

const Correction *find_correction(const std::vector<Correction> &corrections, std::size_t first_segment) {
    const auto it = correction_at(corrections, first_segment);
    return it != corrections.end() && it->first_segment == first_segment ? &*it : nullptr;
}

std::optional<std::size_t> find_paragraph(const std::vector<Paragraph> &paragraphs,
                                          std::size_t first_segment) {
    const auto it =
        std::lower_bound(paragraphs.begin(), paragraphs.end(), first_segment,
                         [](const Paragraph &p, std::size_t first) { return p.first_segment < first; });
    if (it == paragraphs.end() || it->first_segment != first_segment)
        return std::nullopt;
    return static_cast<std::size_t>(it - paragraphs.begin());
}

void apply_corrections(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                       const std::vector<Correction> &corrections) {
    for (Paragraph &p : paragraphs) {
        const Correction *correction = find_correction(corrections, p.first_segment);
        if (correction || p.corrected)
            show_paragraph(segments, p, correction);
    }
}

void follow_corrections(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                        ParagraphTail &tail, Corrections &corrections) {
    if (segments.empty() || paragraphs.empty() || corrections.items.empty())
        return;
    const std::size_t index = segments.size() - 1;
    if (paragraphs.back().first_segment != index) {
        // A restored correction for a segment that joined a paragraph or was noise can never
        // apply: paragraphs only change at the end.
        const auto stale = correction_at(corrections.items, index);
        if (stale != corrections.items.end() && stale->first_segment == index) {
            corrections.items.erase(stale);
            ++corrections.revision;
        }
    }
    Paragraph &last = paragraphs.back();
    if (last.end_segment != segments.size())
        return; // noise: nothing shown changed
    if (const Correction *correction = find_correction(corrections.items, last.first_segment)) {
        show_paragraph(segments, last, correction);
        if (tail_in_step(segments, paragraphs, tail))
            tail.words = tail.words_before + count_words(last.text);
    }
}

void reapply_corrections(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                         ParagraphTail &tail, const Corrections &corrections) {
    apply_corrections(segments, paragraphs, corrections.items);
    if (paragraphs.empty() || !tail_in_step(segments, paragraphs, tail))
        return;
    tail.words = word_count(paragraphs);
    tail.words_before = tail.words - count_words(paragraphs.back().text);
}

std::optional<std::size_t> put_correction(const std::vector<Segment> &segments,
                                          std::vector<Paragraph> &paragraphs, ParagraphTail &tail,
                                          Corrections &corrections, std::size_t first_segment,
                                          std::optional<Correction> correction) {
    auto &items = corrections.items;
    const auto it = correction_at(items, first_segment);
    const bool had = it != items.end() && it->first_segment == first_segment;
    if (correction) {
        correction->first_segment = first_segment;
        if (had)
            *it = std::move(*correction);
        else
            items.insert(it, std::move(*correction));
        ++corrections.revision;
    } else if (had) {
        items.erase(it);
        ++corrections.revision;
    }
    const std::optional<std::size_t> index = find_paragraph(paragraphs, first_segment);
    if (!index)
        return std::nullopt;
    const bool counted = tail_in_step(segments, paragraphs, tail);
    Paragraph &p = paragraphs[*index];
    const std::uint64_t words_then = count_words(p.text);
    show_paragraph(segments, p, find_correction(items, first_segment));
    if (counted) {
        const std::uint64_t words_now = count_words(p.text);
        if (*index + 1 < paragraphs.size())
            tail.words_before = tail.words_before - words_then + words_now;
        tail.words = tail.words - words_then + words_now;
    }
    return index;
}

} // namespace parlowen

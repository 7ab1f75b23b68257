#include "transcript/export.h"

#include "util/unicode.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace parlowen {

namespace {

// A segment becomes cues of at most this many characters, each shown as lines of at most half.
constexpr std::size_t kCueWidth = 84;
constexpr std::size_t kLineWidth = 42;

// Clamps before the cast, since -1 converted directly would become a time of 18446744073709551615
// ms.
std::uint64_t non_negative(std::int64_t ms) {
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// duration × part ÷ whole with the remainder dropped, without overflow for part <= whole.
std::uint64_t share_of(std::uint64_t duration, std::uint64_t part, std::uint64_t whole) {
    // Splitting off the whole quotient keeps the products small yet exact: 1000 × 50 ÷ 150 is 6 ×
    // 50 + 100 × 50 / 150 = 300 + 33 = 333.
    return duration / whole * part + duration % whole * part / whole;
}

// The pieces a correction's words are shared out in: runs of non-whitespace, or each character
// with the whitespace after it when neither the text nor what was heard has a plain space (a script
// written without spaces; a single word of any other is not cut).
std::vector<std::string_view> correction_words(std::string_view text, bool heard_spaced, bool &spaced) {
    text = trim_white_space(text);
    spaced = heard_spaced || text.find(' ') != std::string_view::npos;
    std::vector<std::string_view> words;
    std::size_t word_start = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const bool space = is_white_space(decode_utf8(text, pos));
        if (spaced) {
            if (space && in_word)
                words.push_back(text.substr(word_start, at - word_start));
            if (!space && !in_word)
                word_start = at;
        } else if (!space) {
            if (at > 0)
                words.push_back(text.substr(word_start, at - word_start));
            word_start = at;
        }
        in_word = !space;
    }
    if (!text.empty())
        words.push_back(text.substr(word_start));
    return words;
}

std::string join_words(const std::vector<std::string_view> &words, std::size_t from, std::size_t to,
                       bool spaced) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (spaced)
            out += ' ';
        out += words[i];
    }
    return out;
}

// Gives the speech segments that a correction covers its words, as subtitle_segments describes.
void spread_correction(const std::vector<Segment> &segments, const Paragraph &paragraph,
                       const Correction &correction, std::vector<Segment> &out) {
    const std::size_t end = std::min({correction.end_segment, paragraph.end_segment, segments.size()});
    std::vector<std::size_t> speech;
    std::vector<std::uint64_t> weights;
    std::uint64_t total = 0;
    bool heard_spaced = false;
    for (std::size_t i = paragraph.first_segment; i < end; ++i) {
        out[i].text.clear();
        if (is_noise(segments[i].text))
            continue;
        const std::string_view heard = segments[i].text;
        // Joined, a segment's leading space parts it from the one before; the first's is trimmed.
        heard_spaced =
            heard_spaced || (speech.empty() ? trim_white_space(heard) : heard).find(' ') != heard.npos;
        speech.push_back(i);
        total += weights.emplace_back(count_scalars(trim_white_space(heard)));
    }
    if (total == 0)
        return;
    bool spaced = false;
    const std::vector<std::string_view> words = correction_words(correction.text, heard_spaced, spaced);
    const std::int64_t low = paragraph.start_ms;
    const std::int64_t high = std::max(paragraph.start_ms, paragraph.end_ms);
    std::uint64_t running = 0;
    std::size_t from = 0; // the first word not given to a segment yet
    std::optional<std::pair<std::size_t, std::size_t>> last_given; // a segment's index, its first word
    for (std::size_t k = 0; k < speech.size(); ++k) {
        Segment &segment = out[speech[k]];
        // Starting no later than 1 ms before the paragraph's end keeps even a cue stretched to 1 ms
        // inside it.
        segment.start_ms = std::clamp(segment.start_ms, low, high > low ? high - 1 : high);
        segment.end_ms = std::clamp(segment.end_ms, low, high);
        running += weights[k];
        const auto to = static_cast<std::size_t>((words.size() * running + total / 2) / total);
        if (to == from)
            continue;
        std::string share = join_words(words, from, to, spaced);
        if (is_noise(share))
            continue; // goes with the next share
        segment.text = std::move(share);
        last_given = {speech[k], from};
        from = to;
    }
    if (from < words.size()) {
        if (last_given)
            out[last_given->first].text = join_words(words, last_given->second, words.size(), spaced);
        else
            out[speech.back()].text = join_words(words, from, words.size(), spaced); // noise: no cue
    }
}

std::string join(const std::vector<std::string> &lines, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += separator;
        out += lines[i];
    }
    return out;
}

// A cue line for WebVTT, where "&" and "<" open markup and "-->" would end the cue's timing.
void append_vtt_line(std::string &out, std::string_view line) {
    // Going byte by byte is sound in UTF-8, as the bytes of a multi-byte character are 0x80 or
    // above and cannot equal these three.
    for (char c : line) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

} // namespace

std::string_view export_extension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Txt: return "txt";
    case ExportFormat::Srt: return "srt";
    case ExportFormat::Vtt: return "vtt";
    }
    return "txt";
}

std::optional<ExportFormat> export_format_from_extension(std::string_view extension) {
    // Compares with export_extension's own output, so the two directions agree; a new format must
    // also join this list. The match is exact: "SRT" and ".srt" give nothing.
    for (ExportFormat format : {ExportFormat::Txt, ExportFormat::Srt, ExportFormat::Vtt})
        if (extension == export_extension(format))
            return format;
    return std::nullopt;
}

std::string copy_all_text(const std::vector<Paragraph> &paragraphs) {
    std::string out;
    for (const Paragraph &p : paragraphs) {
        if (p.text.empty())
            continue;
        if (!out.empty())
            out += "\n\n";
        out += p.text;
    }
    return out;
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
    text = trim_white_space(text);
    const bool spaced = text.find(' ') != std::string_view::npos;
    std::vector<std::string> lines;
    std::string line;
    std::size_t line_length = 0;
    // Without spaces a line may end in other white space (a tab, an ideographic space); it is
    // trimmed, so no line is blank and wrapping a line again gives that line.
    const auto end_line = [&] {
        const std::string_view kept = trim_white_space(line);
        if (!kept.empty())
            lines.emplace_back(kept);
        line.clear();
        line_length = 0;
    };
    const auto add_word = [&](std::string_view word) {
        const std::size_t length = count_scalars(word);
        if (!line.empty() && line_length + (spaced ? 1 : 0) + length > width)
            end_line();
        if (!line.empty() && spaced) {
            line += ' ';
            ++line_length;
        }
        line += word;
        line_length += length;
    };
    std::size_t word_start = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t c = decode_utf8(text, pos);
        if (!spaced) {
            // A line end would split the cue in the subtitle files (an empty line ends a cue), so
            // it is only a place to break, never part of a line.
            // Other white space never starts a line, and where it would not fit it ends one.
            const std::string_view character = text.substr(at, pos - at);
            if (c == '\n' || c == '\r' || (line.empty() && is_white_space(c)))
                continue;
            if (!is_white_space(c) || line_length < width)
                add_word(character);
            else
                end_line();
        } else if (is_white_space(c)) {
            if (at > word_start)
                add_word(text.substr(word_start, at - word_start));
            word_start = pos;
        }
    }
    if (spaced && word_start < text.size())
        add_word(text.substr(word_start));
    if (!line.empty())
        end_line();
    return lines;
}

std::vector<SubtitleCue> subtitle_cues(const std::vector<Segment> &segments) {
    std::vector<SubtitleCue> cues;
    for (const Segment &segment : segments) {
        if (is_noise(segment.text))
            continue;
        const std::vector<std::string> pieces = wrap_words(segment.text, kCueWidth);
        const std::uint64_t start = non_negative(segment.start_ms);
        const std::uint64_t end = non_negative(segment.end_ms);
        const std::uint64_t duration = end > start ? end - start : 0;
        std::vector<std::size_t> lengths;
        std::uint64_t total = 0;
        // Spaces dropped at the breaks are not counted, so the running sum reaches exactly this
        // total and the last cue ends with the segment.
        for (const std::string &piece : pieces)
            total += lengths.emplace_back(count_scalars(piece));
        if (total == 0)
            total = 1;
        // Each piece ends at its share of the segment's time; the next one starts there, even
        // where a cue had to be stretched to last 1 ms.
        std::uint64_t running = 0;
        std::uint64_t cue_start = start;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            running += lengths[i];
            // Pieces of 80 and 40 characters over 3000 ms end at 2000 and 3000 ms after the start.
            // Using the running sum keeps rounding losses from adding up.
            const std::uint64_t boundary = start + share_of(duration, running, total);
            cues.push_back({wrap_words(pieces[i], kLineWidth), cue_start, std::max(boundary, cue_start + 1)});
            cue_start = boundary;
        }
    }
    return cues;
}

std::vector<Segment> subtitle_segments(const std::vector<Segment> &segments,
                                       const std::vector<Paragraph> &paragraphs,
                                       const std::vector<Correction> &corrections) {
    std::vector<Segment> out = segments;
    for (const Correction &correction : corrections) {
        const std::optional<std::size_t> index = find_paragraph(paragraphs, correction.first_segment);
        if (index && paragraphs[*index].corrected)
            spread_correction(segments, paragraphs[*index], correction, out);
    }
    return out;
}

std::string subtitle_timestamp(std::uint64_t ms, char separator) {
    char buf[48];
    // 3723004 ms with a comma gives 01:02:03,004. The largest 64-bit time has 13 hour digits,
    // which still fits the buffer.
    std::snprintf(buf, sizeof buf, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 "%c%03" PRIu64, ms / 3'600'000,
                  ms / 60'000 % 60, ms / 1000 % 60, separator, ms % 1000);
    return buf;
}

std::string plain_text(const std::vector<Paragraph> &paragraphs) {
    std::string out;
    for (const Paragraph &p : paragraphs) {
        if (p.text.empty())
            continue;
        const std::uint64_t ms = non_negative(p.start_ms);
        char head[48];
        std::snprintf(head, sizeof head, "[%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 "]\n", ms / 3'600'000,
                      ms / 60'000 % 60, ms / 1000 % 60);
        out += head;
        out += p.text;
        out += "\n\n";
    }
    out.resize(trim_trailing_white_space(out).size());
    out += '\n';
    return out;
}

std::string srt_text(const std::vector<SubtitleCue> &cues) {
    std::string out;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        out += std::to_string(i + 1) + "\r\n";
        out += subtitle_timestamp(cues[i].start_ms, ',') + " --> " + subtitle_timestamp(cues[i].end_ms, ',');
        out += "\r\n" + join(cues[i].lines, "\r\n") + "\r\n\r\n";
    }
    return out;
}

std::string vtt_text(const std::vector<SubtitleCue> &cues) {
    std::string out = "WEBVTT\n\n";
    for (const SubtitleCue &cue : cues) {
        out += subtitle_timestamp(cue.start_ms, '.') + " --> " + subtitle_timestamp(cue.end_ms, '.') + "\n";
        for (const std::string &line : cue.lines) {
            // Escaping comes after wrapping, so "&" counts as one character towards the width and
            // a reference is never split across lines.
            append_vtt_line(out, line);
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

std::string export_text(ExportFormat format, const std::vector<Segment> &segments,
                        const std::vector<Paragraph> &paragraphs) {
    switch (format) {
    case ExportFormat::Txt: return plain_text(paragraphs);
    case ExportFormat::Srt: return srt_text(subtitle_cues(segments));
    case ExportFormat::Vtt: return vtt_text(subtitle_cues(segments));
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace parlowen

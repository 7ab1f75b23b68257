#pragma once
// The transcript as text for other programs: the clipboard text, plain text with times, SRT and
// WebVTT subtitles. Pure functions over segments and paragraphs; any thread may call them.
// Every text is UTF-8 without a byte-order mark.

#include "transcript/transcript.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlowen {

enum class ExportFormat { Txt, Srt, Vtt };

// "txt", "srt" or "vtt": the file name extension, without the dot.
std::string_view export_extension(ExportFormat format);

// The format of an extension as export_extension writes it; absent for anything else.
std::optional<ExportFormat> export_format_from_extension(std::string_view extension);

// One subtitle: up to two short lines shown from start_ms to end_ms.
struct SubtitleCue {
    std::vector<std::string> lines;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    bool operator==(const SubtitleCue &) const = default;
};

// What "Copy all" puts on the clipboard: the paragraphs' texts with an empty line between them,
// no times, nothing before the first and nothing after the last. A paragraph corrected to nothing
// (empty text) is left out.
std::string copy_all_text(const std::vector<Paragraph> &paragraphs);

// Breaks a text into lines of at most `width` characters. The trimmed text is cut at whitespace
// when it contains a plain space; otherwise (scripts written without spaces) between any two
// characters. A word longer than the width stands alone on its line and is never split.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

// The cues of the speech segments (noise is skipped): each segment is cut into pieces of at most
// 84 characters, which share its time in proportion to their lengths; a cue lasts at least 1 ms
// and holds its piece wrapped to lines of 42 characters. Negative times count as 0.
std::vector<SubtitleCue> subtitle_cues(const std::vector<Segment> &segments);

// "HH:MM:SS" + separator + "mmm", hours with at least two digits: 00:01:05,250.
std::string subtitle_timestamp(std::uint64_t ms, char separator);

// Each paragraph headed by its start as [HH:MM:SS] on a line of its own, an empty line between
// paragraphs, line feeds, and exactly one line feed at the end. Paragraphs with empty text (those
// corrected to nothing) are left out.
std::string plain_text(const std::vector<Paragraph> &paragraphs);

// SRT: numbered cues with CR LF line ends; the text as it stands.
std::string srt_text(const std::vector<SubtitleCue> &cues);

// WebVTT: "WEBVTT", then the cues without numbers, with line feeds. "&", "<" and ">" in the text
// are written as character references, so no word is read as markup or as a timing line.
std::string vtt_text(const std::vector<SubtitleCue> &cues);

// The segments as the subtitles tell them: those of a corrected paragraph carry its correction's
// words instead of what was heard, the others are unchanged. The words (runs of non-whitespace; the
// characters themselves, as wrap_words cuts such a text, when neither the correction nor what was
// heard has a plain space) are shared out in order among the speech segments the correction
// covers, in proportion to the characters heard in each, with cumulative rounding; a segment that gets no
// word gets empty text (noise, so no cue), and a share that would read as noise alone (a lone "-" or
// "(laughs)") goes with the next one (the last, with the one before). Those segments' times are held inside
// the paragraph's, so that each of their cues lies in it whenever the paragraph lasts at least 1 ms.
// `corrections` is sorted by first_segment, as Corrections::items is.
std::vector<Segment> subtitle_segments(const std::vector<Segment> &segments,
                                       const std::vector<Paragraph> &paragraphs,
                                       const std::vector<Correction> &corrections);

template <TranscriptHolder T> std::vector<Segment> subtitle_segments(const T &t) {
    return subtitle_segments(t.segments, t.paragraphs, t.corrections.items);
}

// The whole file of a transcript in one of the formats: plain text from the paragraphs, subtitles
// from the segments (subtitle_segments for a transcript with corrections).
std::string export_text(ExportFormat format, const std::vector<Segment> &segments,
                        const std::vector<Paragraph> &paragraphs);

// The whole file of a transcript as shown, corrections included.
template <TranscriptHolder T> std::string export_text(ExportFormat format, const T &t) {
    if (format == ExportFormat::Txt || t.corrections.items.empty())
        return export_text(format, t.segments, t.paragraphs);
    return export_text(format, subtitle_segments(t), t.paragraphs);
}

} // namespace parlowen

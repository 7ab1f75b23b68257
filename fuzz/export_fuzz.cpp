// Subtitles and the three file formats on any segments. The cues must be well formed (ordered
// times, lines within their width unless one word is longer, no line breaks inside a line) and
// the WebVTT file must stay valid WebVTT: nothing in a cue's text may be read as markup, as a
// timing line or as the end of the cue.
#include "transcript/export.h"

#include "fuzz_input.h"
#include "fuzz_segments.h"
#include "util/unicode.h"

namespace {

using namespace parlowen;

// True for an empty list as well, so the output check that depends on it still runs when there are
// no segments.
bool all_valid_utf8(const std::vector<Segment> &segments) {
    for (const Segment &s : segments)
        if (!is_valid_utf8(s.text))
            return false;
    return true;
}

// Holds for both raw wrap_words output and cue lines. An empty list passes, so a caller that needs
// at least one line must check that itself.
void check_wrapped(const std::vector<std::string> &lines, std::size_t width) {
    for (const std::string &line : lines) {
        fuzz::require(!line.empty(), "an empty wrapped line");
        fuzz::require(line.find_first_of("\r\n") == std::string::npos, "a line break inside a line");
        // The width is compared with count_scalars, not the byte length. A line over the limit is
        // accepted only if it has no space, since then there was nowhere to break it.
        if (count_scalars(line) > width)
            fuzz::require(line.find(' ') == std::string::npos, "a long line that is not one word");
    }
}

// A cue line as WebVTT reads it: no markup, and only the three references the writer makes.
void check_vtt_payload_line(std::string_view line) {
    fuzz::require(!line.empty(), "an empty line inside a cue ends it");
    fuzz::require(line.find("-->") == std::string_view::npos, "an arrow in cue text");
    // A lone '>' is let through here; it is refused only as part of the arrow above.
    fuzz::require(line.find('<') == std::string_view::npos, "markup in cue text");
    fuzz::require(line.find_first_of("\r\n") == std::string_view::npos, "a line break in cue text");
    // The search resumes one byte after each ampersand, so "&amp;lt;" passes as one reference
    // followed by plain text.
    for (std::size_t at = line.find('&'); at != std::string_view::npos; at = line.find('&', at + 1)) {
        const std::string_view rest = line.substr(at);
        fuzz::require(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;"),
                      "a bare ampersand in cue text");
    }
}

bool is_vtt_timing(std::string_view line) {
    // HH:MM:SS.mmm --> HH:MM:SS.mmm, hours with two or more digits.
    const auto timestamp = [](std::string_view t) {
        const std::size_t colon = t.find(':');
        // Nine characters follow the first colon, as in "100:05:09.250", where the colon is at 3
        // and the size is 13. This fixed size also keeps the indexing below in bounds.
        if (colon == std::string_view::npos || colon < 2 || t.size() != colon + 10)
            return false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            const bool digit = c >= '0' && c <= '9';
            if (i < colon                      ? !digit
                : i == colon || i == colon + 3 ? c != ':'
                : i == colon + 6               ? c != '.'
                                               : !digit)
                return false;
        }
        // The tens digits of minutes and seconds stop at 5, so "00:60:00.000" fails although its
        // shape is right.
        return t[colon + 1] <= '5' && t[colon + 4] <= '5';
    };
    const std::size_t arrow = line.find(" --> ");
    return arrow != std::string_view::npos && timestamp(line.substr(0, arrow)) &&
           timestamp(line.substr(arrow + 5));
}

// Splits the file at its empty lines and matches the blocks to the cues by position. Text that
// ended its cue early would leave a block with no timing line or the wrong number of lines.
void check_vtt(std::string_view vtt, const std::vector<SubtitleCue> &cues) {
    fuzz::require(vtt.starts_with("WEBVTT\n\n"), "no WebVTT signature");
    std::string_view rest = vtt.substr(8);
    std::size_t blocks = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\n\n");
        // The last cue needs its empty line too. The check must come before the substr calls,
        // because npos + 2 would wrap round to 1.
        fuzz::require(end != std::string_view::npos, "a cue without its closing empty line");
        std::string_view block = rest.substr(0, end);
        rest = rest.substr(end + 2);
        const std::size_t first = block.find('\n');
        fuzz::require(is_vtt_timing(block.substr(0, first)), "a cue without a timing line");
        std::size_t lines = 0;
        if (first != std::string_view::npos) {
            // The loop's own increment counts lines followed by another; the last line leaves by
            // break, which skips it, so it is counted by hand.
            for (std::string_view payload = block.substr(first + 1);; ++lines) {
                const std::size_t nl = payload.find('\n');
                check_vtt_payload_line(payload.substr(0, nl));
                if (nl == std::string_view::npos) {
                    ++lines;
                    break;
                }
                payload = payload.substr(nl + 1);
            }
        }
        // The bound is tested first, so an extra block fails here instead of indexing past the
        // cues.
        fuzz::require(blocks < cues.size() && lines == cues[blocks].lines.size(), "cue text lost or split");
        ++blocks;
    }
    fuzz::require(blocks == cues.size(), "cues lost");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The first choice splits the inputs between wrap_words alone and the whole export path.
    // Changing the order of the Consume calls changes what saved inputs mean.
    if (in.ConsumeBool()) {
        const std::size_t width = in.ConsumeIntegralInRange<std::size_t>(1, 100);
        const std::string text = in.ConsumeRemainingBytesAsString();
        const std::vector<std::string> lines = wrap_words(text, width);
        check_wrapped(lines, width);
        // These bytes are not repaired, unlike segment texts, so valid output is demanded only for
        // valid input.
        if (is_valid_utf8(text))
            for (const std::string &line : lines)
                fuzz::require(is_valid_utf8(line), "a character cut apart");
        return 0;
    }

    const std::vector<Segment> segments = fuzz::consume_segments(in);
    const std::vector<SubtitleCue> cues = subtitle_cues(segments);
    for (const SubtitleCue &cue : cues) {
        // Strict, so zero-length cues fail too, though consume_segments can give segments with
        // equal or reversed times.
        fuzz::require(cue.start_ms < cue.end_ms, "a cue that ends before it starts");
        fuzz::require(!cue.lines.empty(), "a cue without lines");
        // This limit is a literal of its own: if subtitle_cues wraps wider, it must change as
        // well.
        check_wrapped(cue.lines, 42);
    }
    const std::string vtt = vtt_text(cues);
    check_vtt(vtt, cues);
    const std::vector<Paragraph> paragraphs = rebuild_paragraphs(segments);
    const std::string srt = srt_text(cues);
    const std::string txt = plain_text(paragraphs);
    fuzz::require(txt.empty() || txt.ends_with("\n"), "plain text without its last line feed");
    if (all_valid_utf8(segments))
        fuzz::require(is_valid_utf8(vtt) && is_valid_utf8(srt) && is_valid_utf8(txt), "output not UTF-8");
    return 0;
}

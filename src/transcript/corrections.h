#pragma once
// Correcting what was misheard: a paragraph's text replaced by the user's, kept beside what was
// heard so that it can go back, with undo and redo across the corrections of one transcript.
// Corrections are keyed by the paragraph's first segment, which never changes once the paragraph
// exists (segments are only ever appended). GUI thread only, like the rest of the transcript.

#include "transcript/transcript.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace parlowen {

// Corrects paragraphs[paragraph_index] to `text` (trimmed; whitespace alone leaves the paragraph
// with empty text), covering the segments it has now. Absent, or a text equal to what was heard,
// goes back to what was heard. True when the correction changed; a text equal to the one shown
// changes nothing, and neither does an index past the paragraphs. Not an undo step by itself.
bool set_correction(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                    ParagraphTail &tail, Corrections &corrections, std::size_t paragraph_index,
                    std::optional<std::string> text);

template <TranscriptHolder T>
bool set_correction(T &t, std::size_t paragraph_index, std::optional<std::string> text) {
    return set_correction(t.segments, t.paragraphs, t.paragraph_tail, t.corrections, paragraph_index,
                          std::move(text));
}

// Replaces the corrections with those kept from an earlier session and empties the history.
// A correction whose first segment starts a paragraph is applied at once; one whose first segment
// is not there yet is kept and applied when a paragraph starts there (so the segments may be
// appended after this), and dropped when that segment turns out to start none. Dropped at once:
// corrections that cover no segment, that name a segment there which starts no paragraph (one
// never will), and all but the first of those for the same paragraph. Texts are trimmed.
void restore_corrections(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                         ParagraphTail &tail, Corrections &corrections, std::vector<Correction> kept);

template <TranscriptHolder T> void restore_corrections(T &t, std::vector<Correction> kept) {
    restore_corrections(t.segments, t.paragraphs, t.paragraph_tail, t.corrections, std::move(kept));
}

// set_correction as one undo step: a change drops the steps that could be redone. Gives the
// paragraph's index when something changed, absent otherwise.
std::optional<std::size_t> correct(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                                   ParagraphTail &tail, Corrections &corrections, std::size_t paragraph_index,
                                   std::optional<std::string> text);

template <TranscriptHolder T>
std::optional<std::size_t> correct(T &t, std::size_t paragraph_index, std::optional<std::string> text) {
    return correct(t.segments, t.paragraphs, t.paragraph_tail, t.corrections, paragraph_index,
                   std::move(text));
}

// Takes back the last step done, or does again the last step taken back: the paragraph gets the
// correction it had before (or after) that step, as it was then, so segments that joined it since
// follow that correction's text. Gives the index of the paragraph that changed, for the view to
// bring into sight; absent when there was no step (or, never expected, its paragraph is gone).
std::optional<std::size_t> undo(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                                ParagraphTail &tail, Corrections &corrections);
std::optional<std::size_t> redo(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                                ParagraphTail &tail, Corrections &corrections);

template <TranscriptHolder T> std::optional<std::size_t> undo(T &t) {
    return undo(t.segments, t.paragraphs, t.paragraph_tail, t.corrections);
}

template <TranscriptHolder T> std::optional<std::size_t> redo(T &t) {
    return redo(t.segments, t.paragraphs, t.paragraph_tail, t.corrections);
}

// Whether undo or redo would do something, for the menu's enabled state.
inline bool can_undo(const Corrections &corrections) {
    return corrections.history.done > 0;
}
inline bool can_redo(const Corrections &corrections) {
    return corrections.history.done < corrections.history.steps.size();
}

} // namespace parlowen

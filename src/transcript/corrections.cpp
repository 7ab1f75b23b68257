/*
 * Changes paragraph corrections and moves back and forth through those changes. set_correction
 * decides whether a text amounts to a change and passes the result to put_correction; correct
 * wraps it and records the state before and after as one step, which undo and redo pass to
 * put_correction again. history.done splits the steps: those below it can be undone, those from it
 * on redone. restore_corrections swaps in a whole new list.
 */
#include "transcript/corrections.h"

#include "util/unicode.h"

#include <algorithm>

namespace parlowen {

bool set_correction(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                    ParagraphTail &tail, Corrections &corrections, std::size_t paragraph_index,
                    std::optional<std::string> text) {
    if (paragraph_index >= paragraphs.size())
        return false;
    const Paragraph &p = paragraphs[paragraph_index];
    std::optional<Correction> next;
    if (text) {
        std::string trimmed(trim_white_space(*text));
        // Also what an edit that changed nothing gives back, even on a paragraph that grew since it
        // was corrected: the old correction stays as it was.
        if (trimmed == p.text)
            return false;
        // Otherwise next stays empty, which removes the correction: with "helo" heard and "hello"
        // shown, entering "helo" goes back to what was heard.
        if (trimmed != heard_text(segments, p))
            next = Correction{p.first_segment, p.end_segment, std::move(trimmed)};
    }
    if (!next && !find_correction(corrections.items, p.first_segment))
        return false;
    put_correction(segments, paragraphs, tail, corrections, p.first_segment, std::move(next));
    return true;
}

void restore_corrections(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                         ParagraphTail &tail, Corrections &corrections, std::vector<Correction> kept) {
    // Sorting makes duplicates neighbours, so the loop compares only with items.back(); stability
    // lets the earliest given win. Starts 5, 2, 5 become 2, 5, 5, and the last is dropped.
    std::stable_sort(kept.begin(), kept.end(), [](const Correction &a, const Correction &b) {
        return a.first_segment < b.first_segment;
    });
    std::vector<Correction> items;
    for (Correction &c : kept) {
        if (c.end_segment <= c.first_segment ||
            (!items.empty() && items.back().first_segment == c.first_segment))
            continue;
        if (c.first_segment < segments.size() && !find_paragraph(paragraphs, c.first_segment))
            continue;
        c.text = std::string(trim_white_space(c.text));
        items.push_back(std::move(c));
    }
    corrections.items = std::move(items);
    // The old steps hold corrections from the replaced list, which an undo would bring back.
    corrections.history = {};
    ++corrections.revision;
    reapply_corrections(segments, paragraphs, tail, corrections);
}

std::optional<std::size_t> correct(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                                   ParagraphTail &tail, Corrections &corrections, std::size_t paragraph_index,
                                   std::optional<std::string> text) {
    if (paragraph_index >= paragraphs.size())
        return std::nullopt;
    const std::size_t first = paragraphs[paragraph_index].first_segment;
    // Returns a copy, since the call between its two uses changes the stored corrections.
    const auto now = [&]() -> std::optional<Correction> {
        if (const Correction *c = find_correction(corrections.items, first))
            return *c;
        return std::nullopt;
    };
    std::optional<Correction> before = now();
    // Leaving here keeps the redoable steps when nothing changed.
    if (!set_correction(segments, paragraphs, tail, corrections, paragraph_index, std::move(text)))
        return std::nullopt;
    CorrectionHistory &history = corrections.history;
    // With 3 steps and done at 1, this leaves 1; the new step becomes the second and done becomes
    // 2.
    history.steps.resize(history.done);
    history.steps.push_back({first, std::move(before), now()});
    history.done = history.steps.size();
    return paragraph_index;
}

std::optional<std::size_t> undo(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                                ParagraphTail &tail, Corrections &corrections) {
    CorrectionHistory &history = corrections.history;
    if (history.done == 0)
        return std::nullopt;
    // done is lowered first because it points one past the last step done.
    const CorrectionStep &step = history.steps[--history.done];
    return put_correction(segments, paragraphs, tail, corrections, step.first_segment, step.before);
}

std::optional<std::size_t> redo(const std::vector<Segment> &segments, std::vector<Paragraph> &paragraphs,
                                ParagraphTail &tail, Corrections &corrections) {
    CorrectionHistory &history = corrections.history;
    if (history.done == history.steps.size())
        return std::nullopt;
    // The step at done is the earliest one undone; done then moves past it, so undo can take it
    // back.
    const CorrectionStep &step = history.steps[history.done++];
    return put_correction(segments, paragraphs, tail, corrections, step.first_segment, step.after);
}

} // namespace parlowen

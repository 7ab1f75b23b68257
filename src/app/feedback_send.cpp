/*
 * Moves the feedback window through its states and converts the note between its plain form and
 * the wrapped form its field shows. A send runs on a thread whose results end is kept in the
 * window's state and polled until it delivers or fails; a refused thread and a failed send both
 * end in the same error line. An edit of the field passes through unwrap_note, note_overflow,
 * wrap_note and shown_offset in that order, so the limit counts the note's characters and not the
 * field's own breaks. Offsets are in bytes, the limit in characters.
 */
#include "app/feedback_send.h"

#include "util/unicode.h"

#include <algorithm>
#include <utility>

namespace parlowen {

namespace {

constexpr std::size_t kErrorLine = 9;

// Going back to Writing makes Send act again on the untouched note. The old results are dropped,
// since polling happens only while Sending.
void show_error_line(App &app) {
    FeedbackState &state = app.feedback_window.feedback;
    state.kind = FeedbackState::Kind::Writing;
    state.error = app.feedback_window.feedback_texts[kErrorLine];
    state.results = {};
}

} // namespace

const std::array<std::string, 10> &default_feedback_texts() {
    // The position of each text matters: the window and kErrorLine pick them by index, so a text
    // added or moved here shifts the others.
    static const std::array<std::string, 10> texts = {
        "What would make this better?",
        "What would make this better?",
        "Something missing, confusing or annoying? Tell the developer. Only your note and "
        "the app version are sent, never your name or email.",
        "It would be better if...",
        "Send",
        "Sending...",
        "Cancel",
        "Close",
        "Thank you. Every note is read.",
        "Couldn't send it. Check your connection and try again."};
    return texts;
}

// A window 400 wide gives 320; one of 300 would give 220 and is raised to 240, and one of 1000 is
// held at 380.
float feedback_content_width(float window_width) {
    return std::clamp(window_width - 80.0f, 240.0f, 380.0f);
}

bool feedback_send_active(const FeedbackWindow &window) {
    return window.feedback.kind == FeedbackState::Kind::Writing &&
           !trim_white_space(window.feedback_note).empty();
}

void open_feedback_window(App &app) {
    FeedbackWindow &window = app.feedback_window;
    using Kind = FeedbackState::Kind;
    if (window.feedback.kind != Kind::Closed && window.feedback.kind != Kind::Sent)
        return;
    if (window.feedback.kind == Kind::Sent)
        window.feedback_note.clear();
    window.feedback = FeedbackState{Kind::Writing, std::nullopt, {}};
}

void apply_feedback_requests(App &app, FeedbackRequests requests, const FeedbackOptions &options) {
    FeedbackWindow &window = app.feedback_window;
    using Kind = FeedbackState::Kind;
    if (requests.send && feedback_send_active(window)) {
        app.outside->send_feedback(app, options);
    }
    // A running send cannot be dismissed: its result is what the window waits to show.
    if (requests.close && window.feedback.kind != Kind::Sending) {
        // Tested before the state is replaced below, which would lose the fact that the note was
        // sent.
        if (window.feedback.kind == Kind::Sent)
            window.feedback_note.clear();
        window.feedback = FeedbackState{};
    }
}

void start_feedback_send(App &app, const FeedbackOptions &options) {
    FeedbackWindow &window = app.feedback_window;
    auto results =
        start_feedback_thread(feedback_body(window.feedback_note, app.version), app.repaint, options);
    if (!results) {
        show_error_line(app);
        return;
    }
    // Sending is entered only with a running thread to wait for, and the new state also removes an
    // error line from an earlier try.
    window.feedback = FeedbackState{FeedbackState::Kind::Sending, std::nullopt, std::move(*results)};
}

void poll_feedback_send(App &app) {
    FeedbackState &state = app.feedback_window.feedback;
    if (state.kind != FeedbackState::Kind::Sending)
        return;
    switch (poll_feedback_result(state.results)) {
    case FeedbackPoll::Waiting: return;
    case FeedbackPoll::Delivered: state = FeedbackState{FeedbackState::Kind::Sent, std::nullopt, {}}; return;
    case FeedbackPoll::Failed: show_error_line(app); return;
    }
}

// With limit 5, the text "abXYcd" and the cursor at 4, one character is too many: start steps back
// from 4 to 3, and the cut {3, 1} removes the Y just typed.
TextCut note_overflow(std::string_view text, std::size_t cursor, std::size_t limit) {
    const std::size_t count = count_scalars(text);
    if (count <= limit)
        return {};
    std::size_t excess = count - limit;
    cursor = std::min(cursor, text.size());
    std::size_t start = cursor;
    while (excess > 0 && start > 0) {
        decode_last_utf8(text, start);
        --excess;
    }
    if (excess == 0)
        return {start, cursor - start};
    // Not an insertion before the cursor: keep the first `limit` characters.
    std::size_t keep = 0;
    // Reached when too few characters stand before the cursor: "abcdef" with limit 3 and the
    // cursor at 1 gives the cut {3, 3}. The count above exceeds the limit, so the text holds
    // enough characters for this loop.
    for (std::size_t n = 0; n < limit; ++n)
        decode_utf8(text, keep);
    return {keep, text.size() - keep};
}

// If four bytes fit, "aaa bbb" is shown as "aaa ", a soft break and "bbb", with soft holding 4,
// the offset of the break itself. The note's own line breaks are copied but not recorded, which is
// how unwrap_note tells the two apart.
WrappedNote wrap_note(std::string_view note, const LineFit &fit) {
    WrappedNote out;
    out.shown.reserve(note.size() + note.size() / 16);
    std::size_t pos = 0;
    while (true) {
        const std::size_t newline = note.find('\n', pos);
        const std::size_t line_end = newline == std::string_view::npos ? note.size() : newline;
        std::size_t start = pos;
        while (start < line_end) {
            const std::string_view rest = note.substr(start, line_end - start);
            std::size_t n = fit(rest);
            if (n >= rest.size())
                break;
            // Without this step a fit of 0 would loop forever. Bytes of the form 10xxxxxx continue
            // a UTF-8 character, so they stay with its first byte.
            if (n == 0) { // one whole character, whatever the width
                n = 1;
                while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80)
                    ++n;
            }
            out.shown.append(rest.substr(0, n));
            out.soft.push_back(out.shown.size());
            out.shown.push_back('\n');
            start += n;
        }
        out.shown.append(note.substr(start, line_end - start));
        if (newline == std::string_view::npos)
            break;
        out.shown.push_back('\n');
        pos = newline + 1;
    }
    return out;
}

std::string unwrap_note(const WrappedNote &before, std::string_view edited, std::size_t &cursor) {
    const std::string_view old = before.shown;
    // The edit changed one stretch: what is alike at the start and at the end was left alone, and
    // so were the soft breaks there.
    std::size_t same_start = 0;
    while (same_start < old.size() && same_start < edited.size() && old[same_start] == edited[same_start])
        ++same_start;
    std::size_t same_end = 0;
    // Subtracting same_start keeps the two stretches from overlapping, so repeated characters are
    // not counted as both start and end.
    while (same_end < old.size() - same_start && same_end < edited.size() - same_start &&
           old[old.size() - 1 - same_end] == edited[edited.size() - 1 - same_end])
        ++same_end;
    std::vector<std::size_t> soft;
    // Breaks before the edit keep their offset and those after it move by the change in length:
    // typing one byte into the first word of "aaa \nbbb" moves the break from 4 to 5. Breaks
    // inside the changed stretch are dropped, so a line break found there counts as the note's
    // own. The list stays ascending, as the loop below needs.
    for (std::size_t at : before.soft) {
        if (at < same_start)
            soft.push_back(at);
        else if (at >= old.size() - same_end)
            soft.push_back(at - old.size() + edited.size());
    }
    std::string note;
    note.reserve(edited.size());
    std::size_t note_cursor = cursor;
    std::size_t next = 0;
    for (std::size_t i = 0; i < edited.size(); ++i) {
        if (next < soft.size() && soft[next] == i) {
            ++next;
            // Compared with the cursor as it was in the edited text, which is why the lowered
            // value is held apart in note_cursor.
            if (i < cursor)
                --note_cursor;
            continue;
        }
        note.push_back(edited[i]);
    }
    cursor = std::min(note_cursor, note.size());
    return note;
}

// With a break at 4, as in "aaa \nbbb", cursor 3 stays 3 and cursor 4 becomes 5, the start of
// "bbb". Only soft is read, so a caller may leave shown empty.
std::size_t shown_offset(const WrappedNote &wrapped, std::size_t cursor) {
    std::size_t breaks = 0;
    // The soft break with index k stands after (its offset - k) bytes of the note.
    while (breaks < wrapped.soft.size() && wrapped.soft[breaks] - breaks <= cursor)
        ++breaks;
    return cursor + breaks;
}

} // namespace parlowen

#include "app/feedback_send.h"

#include "util/unicode.h"

#include <algorithm>
#include <utility>

namespace parlowen {

namespace {

constexpr std::size_t kErrorLine = 9;

void show_error_line(App &app) {
    FeedbackState &state = app.feedback_window.feedback;
    state.kind = FeedbackState::Kind::Writing;
    state.error = app.feedback_window.feedback_texts[kErrorLine];
    state.results = {};
}

} // namespace

const std::array<std::string, 10> &default_feedback_texts() {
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
        if (is_screenshot_mode(app))
            window.feedback = FeedbackState{Kind::Sent, std::nullopt, {}};
        else
            start_feedback_send(app, options);
    }
    // A running send cannot be dismissed: its result is what the window waits to show.
    if (requests.close && window.feedback.kind != Kind::Sending) {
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
    for (std::size_t n = 0; n < limit; ++n)
        decode_utf8(text, keep);
    return {keep, text.size() - keep};
}

} // namespace parlowen

#pragma once
// Sending the user's feedback note to the developer's server: the request body, the send on a
// thread of its own, and the one result it reports.

#include "platform/http.h"
#include "util/channel.h"
#include "util/repaint.h"

#include <optional>
#include <string>
#include <string_view>

namespace parlowen {

// Where notes go: fixed when the program is built, never read from a setting.
std::string_view feedback_endpoint();

// The one message of a send: delivered, or failed with the HTTP client's words (never shown).
struct FeedbackResult {
    bool delivered = false;
    std::string error;
};

// The program sends with the defaults; tests point them at a server of their own.
struct FeedbackOptions {
    std::string endpoint{feedback_endpoint()};
    HttpPostOptions http; // a 15-second limit for the whole request
};

// Any thread: the request body, compact JSON with "app", "platform", "text" and "version" in that
// order. The note loses its surrounding white space; strings are escaped as JSON requires and
// otherwise kept as they are (bytes that are not UTF-8 become U+FFFD). Never throws.
std::string feedback_body(std::string_view note, std::string_view version);

// Sender thread: POSTs `body` as application/json, sends the result on `results` (dropped when
// nobody listens any more), then asks for a repaint. Any status below 400 counts as delivered.
// Never throws.
void send_feedback(std::string body, Sender<FeedbackResult> results, RepaintHandle repaint,
                   FeedbackOptions options = {});

// GUI thread: starts send_feedback on a detached thread and gives the end its result arrives on;
// nothing when the system would not start a thread (the note can be sent again).
std::optional<Receiver<FeedbackResult>> start_feedback_thread(std::string body, RepaintHandle repaint,
                                                              FeedbackOptions options = {});

enum class FeedbackPoll { Waiting, Delivered, Failed };

// GUI thread, without waiting: the state of a running send. A thread that ended without a word
// counts as failed.
FeedbackPoll poll_feedback_result(Receiver<FeedbackResult> &results);

} // namespace parlowen

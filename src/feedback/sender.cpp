/*
 * Posts one feedback note over HTTP from a detached thread and reports the outcome as a single
 * message on a channel. start_feedback_thread creates the channel and moves the sending end, the
 * body and the options into the thread, so nothing there refers to the caller's stack.
 * send_feedback folds success, an HTTP error or an exception into that one message, which
 * poll_feedback_result picks up without blocking.
 */
#include "feedback/sender.h"

#include "util/platform_text.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace parlowen {

std::string_view feedback_endpoint() {
    return PARLOWEN_FEEDBACK_ENDPOINT;
}

std::string feedback_body(std::string_view note, std::string_view version) {
    nlohmann::ordered_json body;
    body["app"] = "parlowen";
    body["platform"] = platform_text(PlatformText::FeedbackSystem);
    body["text"] = trim_white_space(note);
    body["version"] = version;
    // Compact, non-ASCII as UTF-8; ill-formed bytes become U+FFFD instead of failing the send.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void send_feedback(std::string body, Sender<FeedbackResult> results, RepaintHandle repaint,
                   FeedbackOptions options) {
    FeedbackResult result;
    // An exception that left a thread's function would end the whole program, so both handlers
    // turn it into a failed result.
    try {
        auto sent =
            http_post(options.endpoint, HttpHeader{"Content-Type", "application/json"}, body, options.http);
        if (auto *error = std::get_if<HttpError>(&sent))
            result.error = std::move(error->detail);
        else
            result.delivered = true;
    } catch (const std::exception &e) {
        result.error = e.what();
    } catch (...) {
        result.error = "unexpected failure";
    }
    // Sent before the repaint is requested, so the frame it causes can already find the result.
    results.send(std::move(result));
    request_repaint(repaint);
}

std::optional<Receiver<FeedbackResult>> start_feedback_thread(std::string body, RepaintHandle repaint,
                                                              FeedbackOptions options) {
    auto [sender, receiver] = make_channel<FeedbackResult>();
    try {
        std::thread(send_feedback, std::move(body), std::move(sender), std::move(repaint), std::move(options))
            .detach();
    } catch (const std::system_error &) {
        return std::nullopt;
    }
    // A structured binding is not moved from implicitly on return, so the move is written out.
    return std::move(receiver);
}

FeedbackPoll poll_feedback_result(Receiver<FeedbackResult> &results) {
    if (auto result = results.try_receive())
        return result->delivered ? FeedbackPoll::Delivered : FeedbackPoll::Failed;
    return results.disconnected() ? FeedbackPoll::Failed : FeedbackPoll::Waiting;
}

} // namespace parlowen

// Sending feedback to a real server on the loopback address.

#include "feedback/sender.h"

#include "../support/http_server.h"
#include "../support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace parlowen;
using parlowen::test::TestHttpServer;

namespace {

// Runs feedback sends against a local test server whose URL path picks the reply, so one helper
// can set up a success, an error status or silence. The tests start a send, poll its channel until
// the state leaves Waiting, then compare the outcome with what the server logged. Two cases need
// no server: a refused address and a channel whose sender goes away.
FeedbackOptions loopback(const TestHttpServer &server, const std::string &path) {
    FeedbackOptions options;
    options.endpoint = server.url(path);
    options.http.test.allow_plain_http = true;
    return options;
}

// Polls as the window does, once a frame, until the send has an outcome.
FeedbackPoll wait_for_outcome(Receiver<FeedbackResult> &results) {
    FeedbackPoll state = FeedbackPoll::Waiting;
    // The predicate stores what it polls, so the state that ended the wait is the one returned.
    // After 60 seconds without an outcome this returns Waiting, which fails the caller's
    // comparison instead of hanging the test.
    test::wait_until([&] { return (state = poll_feedback_result(results)) != FeedbackPoll::Waiting; },
                     std::chrono::seconds(60), std::chrono::milliseconds(16));
    return state;
}

TEST(FeedbackSender, DeliversTheBodyAsJsonAndReportsTheOutcome) {
    TestHttpServer server;
    const std::string body = feedback_body("Needs dark mode", "0.1.1 (dev)");
    const struct {
        const char *path;
        FeedbackPoll outcome;
    } cases[] = {
        {"status-204/v1/feedback", FeedbackPoll::Delivered},
        {"status-302/v1/feedback", FeedbackPoll::Delivered}, // below 400: delivered, not followed
        {"status-500/v1/feedback", FeedbackPoll::Failed},
        {"status-404/v1/feedback", FeedbackPoll::Failed},
    };
    for (const auto &c : cases) {
        // Atomic because the callback increments it from the sender thread while this thread reads
        // it. It is captured by reference, so it has to outlive that thread's use of it.
        std::atomic<int> repaints{0};
        auto results = start_feedback_thread(
            body, [&] { ++repaints; }, loopback(server, c.path));
        ASSERT_TRUE(results);
        EXPECT_EQ(wait_for_outcome(*results), c.outcome) << c.path;
        EXPECT_EQ(server.last_post_body(), body);
        EXPECT_EQ(server.log().back(), std::string("POST /") + c.path + " application/json");
        // The repaint comes right after the message.
        EXPECT_TRUE(test::wait_until([&] { return results->disconnected(); }, std::chrono::seconds(60),
                                     std::chrono::milliseconds(1)));
        EXPECT_EQ(repaints.load(), 1);
    }
    // One request per case, four in total; following the 302 would have added a fifth.
    EXPECT_EQ(server.log().size(), std::size(cases));
}

TEST(FeedbackSender, AServerThatNeverAnswersFailsAtTheLimit) {
    TestHttpServer server;
    FeedbackOptions options = loopback(server, "silent/v1/feedback");
    options.http.request_timeout = std::chrono::milliseconds(800);
    auto [sender, results] = make_channel<FeedbackResult>();
    const auto start = std::chrono::steady_clock::now();
    // Called directly, without a thread, so it blocks until the outcome is in the channel and a
    // single try_receive is enough below.
    send_feedback(feedback_body("hello", "1"), std::move(sender), {}, options);
    const auto waited = std::chrono::steady_clock::now() - start;
    auto result = results.try_receive();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->delivered);
    EXPECT_FALSE(result->error.empty());
    // The lower bound shows that the 800 ms limit ended the send, not an early connection error.
    EXPECT_GE(waited, std::chrono::milliseconds(800));
    EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST(FeedbackSender, NoServerAndNoWordBothFail) {
    // The program's own settings refuse a plain http address before anything is sent.
    FeedbackOptions options;
    options.endpoint = "http://127.0.0.1:9/v1/feedback";
    auto refused = start_feedback_thread("{}", {}, options);
    ASSERT_TRUE(refused);
    EXPECT_EQ(wait_for_outcome(*refused), FeedbackPoll::Failed);

    auto [sender, silent] = make_channel<FeedbackResult>();
    EXPECT_EQ(poll_feedback_result(silent), FeedbackPoll::Waiting);
    { auto gone = std::move(sender); } // a thread that ended without sending anything
    // A closed, empty channel counts as a failure; otherwise a caller polling it would wait
    // forever.
    EXPECT_EQ(poll_feedback_result(silent), FeedbackPoll::Failed);
}

} // namespace

// Sending a note from the App to a real server on the loopback address, polled the way the frame
// loop polls it.

#include "app/feedback_send.h"

#include "../support/http_server.h"
#include "../support/wait.h"

#include <gtest/gtest.h>

#include <chrono>

namespace parlowen {
namespace {

using Kind = FeedbackState::Kind;
using test::TestHttpServer;

// Both cases share one server but each gets a fresh App, which goes from Writing to Sending and
// then to the outcome that the status in the path calls for.
TEST(FeedbackSend, TheServersAnswerDecidesBetweenThanksAndTheErrorLine) {
    TestHttpServer server;
    const struct {
        const char *path;
        Kind outcome;
    } cases[] = {
        {"status-204/v1/feedback", Kind::Sent},
        {"status-500/v1/feedback", Kind::Writing},
    };
    for (const auto &c : cases) {
        App app;
        app.version = "0.1.1 (dev)";
        app.feedback_window.feedback_texts = default_feedback_texts();
        app.feedback_window.feedback_note = "  Needs dark mode\n";
        app.feedback_window.feedback.kind = Kind::Writing;
        FeedbackOptions options;
        options.endpoint = server.url(c.path);
        // The server's address is plain http, which the options must permit before a note can be
        // posted to it.
        options.http.test.allow_plain_http = true;

        apply_feedback_requests(app, {true, false}, options);
        EXPECT_EQ(app.feedback_window.feedback.kind, Kind::Sending);
        test::wait_until( // polled once a frame
            [&] {
                // Polling inside the condition is what takes the answer in; without it the state
                // would stay Sending until the 60 seconds ran out.
                poll_feedback_send(app);
                return app.feedback_window.feedback.kind != Kind::Sending;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(16));
        const FeedbackState &state = app.feedback_window.feedback;
        EXPECT_EQ(state.kind, c.outcome) << c.path;
        if (c.outcome == Kind::Writing)
            EXPECT_EQ(state.error, "Couldn't send it. Check your connection and try again.");
        else
            EXPECT_FALSE(state.error);
        EXPECT_EQ(app.feedback_window.feedback_note, "  Needs dark mode\n"); // kept either way
        // Only the posted copy is trimmed, so the body matches one built from the bare words.
        EXPECT_EQ(server.last_post_body(), feedback_body("Needs dark mode", "0.1.1 (dev)"));
    }
    // The log spans both cases, so two entries mean one request each, with no retry after the 500.
    EXPECT_EQ(server.log().size(), std::size(cases));
}

} // namespace
} // namespace parlowen

// A hundred notes sent at once to a real server on the loopback address that answers each only
// after 200 ms: once every send has its outcome, the process has no more threads than before and
// has not grown since a first hundred sends of the same kind.

#include "feedback/sender.h"

#include "../support/http_server.h"
#include "../support/wait.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

using namespace parlowen;
using parlowen::test::TestHttpServer;

namespace {

using namespace std::chrono_literals;

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The resident memory of this process in KiB.
long resident_kib() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The bytes that the memory allocator has handed out and not been given back.
std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// Sends `count` notes at once and waits for every outcome; gives how many were delivered.
int send_all(const FeedbackOptions &options, int count) {
    std::vector<Receiver<FeedbackResult>> results;
    for (int i = 0; i < count; ++i) {
        auto started = start_feedback_thread(feedback_body("note " + std::to_string(i), "1"), {}, options);
        EXPECT_TRUE(started);
        if (started)
            results.push_back(std::move(*started));
    }
    int delivered = 0;
    for (auto &r : results) {
        FeedbackPoll state = FeedbackPoll::Waiting;
        test::wait_until([&] { return (state = poll_feedback_result(r)) != FeedbackPoll::Waiting; }, 60s,
                         10ms);
        delivered += state == FeedbackPoll::Delivered;
    }
    return delivered;
}

TEST(FeedbackLoad, AHundredSlowSendsLeaveNoThreadAndNoMemoryBehind) {
    TestHttpServer server;
    FeedbackOptions options;
    options.endpoint = server.url("delay-200/status-204/v1/feedback");
    options.http.test.allow_plain_http = true;
    // The process's first other thread may bring a sanitizer's helper thread along for good.
    std::thread([] {}).join();
    const std::size_t threads_before = thread_count();

    // The first hundred settle what stays for good: the HTTP library's global state, the memory
    // allocator's per-thread arenas.
    EXPECT_EQ(send_all(options, 100), 100);
    ASSERT_TRUE(test::wait_until([&] { return thread_count() <= threads_before; }, 60s, 10ms));
    const long warm = resident_kib();
    const std::size_t heap_warm = heap_in_use();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send_all(options, 100), 100);
    const auto took = std::chrono::steady_clock::now() - start;
    // Each sender thread ends right after it has passed on its outcome.
    EXPECT_TRUE(test::wait_until([&] { return thread_count() <= threads_before; }, 60s, 10ms))
        << thread_count() << " threads, " << threads_before << " before";
    const long after = resident_kib();
    const std::size_t heap_after = heap_in_use();
    EXPECT_EQ(thread_count(), threads_before);
#if !defined(__SANITIZE_THREAD__) // whose allocator keeps freed memory back for a while
    // What the allocator handed out is exact; resident memory also holds the allocator's caches,
    // so its bound is generous.
    EXPECT_LT(heap_after, heap_warm + 256 * 1024)
        << heap_warm << " bytes in use before, " << heap_after << " after";
    EXPECT_LT(after - warm, 8 * 1024)
        << warm << " KiB after the first hundred, " << after << " after the next";
#endif
    std::cout << "100 sends at once, each answered after 200 ms: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms; threads "
              << threads_before << " before and after; resident memory " << warm
              << " KiB after the first hundred, " << after << " KiB after the next; heap in use " << heap_warm
              << " and " << heap_after << " bytes\n";
    EXPECT_EQ(server.log().size(), 200u);
}

} // namespace

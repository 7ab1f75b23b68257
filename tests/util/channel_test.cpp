/*
 * Checks a channel that carries messages from any number of senders to one receiver. Sending
 * queues a message; receiving takes the oldest, either at once, by waiting, or by waiting up to a
 * limit. The channel counts as disconnected when the last sender is gone and the queue is empty,
 * so a reader can drain it first. The tests end a sender's or receiver's life by moving it into a
 * variable of an inner block.
 */
#include "util/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace parlowen {
namespace {

TEST(Channel, DeliversInOrderAndReportsDisconnectOnlyWhenDrained) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_FALSE(rx.try_receive());
    EXPECT_FALSE(rx.disconnected());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tx.send(i));
    { auto dropped = std::move(tx); } // last sender gone with messages still queued
    // Three messages are still queued, so reporting the disconnect now would let a reader stop
    // early and lose them.
    EXPECT_FALSE(rx.disconnected());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rx.try_receive(), i);
    EXPECT_FALSE(rx.try_receive());
    EXPECT_TRUE(rx.disconnected());
    EXPECT_FALSE(rx.receive()); // a blocking receive on a closed, empty channel returns at once
}

TEST(Channel, ClonedSendersKeepTheChannelOpen) {
    auto [tx, rx] = make_channel<int>();
    {
        // A copy is a sender in its own right, and it keeps the channel open after the original
        // has gone.
        Sender<int> clone = tx;
        { auto gone = std::move(tx); }
        EXPECT_FALSE(rx.disconnected());
        clone.send(7);
    }
    EXPECT_EQ(rx.receive(), 7);
    EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = make_channel<std::string>();
    EXPECT_TRUE(tx.send("a"));
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send("b"));
}

TEST(Channel, BlockingReceiveWakesForMessagesAndForTheLastSenderLeaving) {
    auto [tx, rx] = make_channel<int>();
    constexpr int kPerThread = 10000;
    std::vector<std::thread> threads;
    // Each thread owns a copy of the sender that goes away when the thread ends. The original is
    // dropped below, or the receive loop would wait forever.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([sender = tx, t] {
            for (int i = 0; i < kPerThread; ++i)
                sender.send(t * kPerThread + i);
        });
    { auto gone = std::move(tx); }
    std::vector<int> last(3, -1);
    int count = 0;
    // The condition asks whether a message came, not whether its value is nonzero; thread 0 begins
    // with 0.
    while (auto v = rx.receive()) {
        // The value names its sender: 23456 / 10000 is thread 2.
        const int thread = *v / kPerThread;
        EXPECT_GT(*v, last[thread]); // each sender's messages stay in order
        last[thread] = *v;
        ++count;
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(count, 3 * kPerThread);
    EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, AReceiveWithALimitGivesUpEmptyButTakesWhatCame) {
    using namespace std::chrono_literals;
    auto [tx, rx] = make_channel<int>();
    EXPECT_FALSE(rx.receive_for(20ms)) << "nothing came";
    std::thread later([sender = tx] {
        std::this_thread::sleep_for(20ms);
        sender.send(5);
    });
    EXPECT_EQ(rx.receive_for(60s), 5);
    later.join();
    { auto gone = std::move(tx); }
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(rx.receive_for(60s)) << "a closed channel";
    // The bound is well under the 60 s limit, so it tells an immediate return from a full wait
    // even on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
}

} // namespace
} // namespace parlowen

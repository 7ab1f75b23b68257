#pragma once
// Unbounded channels with one receiver and any number of senders.
//
// Messages from one sending thread arrive in the order sent. When the last sender is dropped the
// channel closes: the receiver gets everything still queued and then learns that it is
// disconnected. A sender learns that the receiver is gone from send() returning false.
// The queue is lock-free, so the GUI thread never waits on a background thread.

#include <blockingconcurrentqueue.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace parlowen {

namespace detail {

template <class T> struct ChannelCore {
    // An empty optional is the closing mark pushed by the last sender.
    // No blocks set aside up front: most channels carry a few messages at a time, and each would
    // otherwise hold room for 192 of them from the start.
    moodycamel::BlockingConcurrentQueue<std::optional<T>> queue{0};
    std::atomic<long> senders{1};
    std::atomic<long> pending{0}; // messages sent and not yet received
    std::atomic<bool> receiver_alive{true};
};

} // namespace detail

template <class T> class Receiver;

template <class T> class Sender {
  public:
    Sender() = default;
    Sender(const Sender &other) : core_(other.core_) {
        if (core_)
            core_->senders.fetch_add(1, std::memory_order_relaxed);
    }
    Sender(Sender &&other) noexcept : core_(std::move(other.core_)) {}
    Sender &operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { release(); }

    // Any thread. False when the receiver has gone (the message is dropped) or the sender is empty.
    bool send(T value) const {
        if (!core_ || !core_->receiver_alive.load(std::memory_order_acquire))
            return false;
        core_->pending.fetch_add(1, std::memory_order_release);
        core_->queue.enqueue(std::optional<T>(std::move(value)));
        return true;
    }

    explicit operator bool() const { return core_ != nullptr; }

  private:
    template <class U> friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

    void release() {
        if (core_ && core_->senders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            core_->queue.enqueue(std::nullopt);
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T> class Receiver {
  public:
    Receiver() = default;
    Receiver(Receiver &&) noexcept = default;
    Receiver &operator=(Receiver &&other) noexcept {
        if (this != &other) {
            close();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    Receiver(const Receiver &) = delete;
    Receiver &operator=(const Receiver &) = delete;
    ~Receiver() { close(); }

    // Never blocks. Empty when nothing is queued right now; see disconnected().
    std::optional<T> try_receive() {
        if (!core_)
            return std::nullopt;
        std::optional<T> item;
        while (core_->queue.try_dequeue(item)) {
            if (item) {
                core_->pending.fetch_sub(1, std::memory_order_relaxed);
                return item;
            }
        }
        return std::nullopt;
    }

    // Blocks until a message arrives; empty once every sender is gone and nothing is left.
    std::optional<T> receive() {
        if (!core_)
            return std::nullopt;
        for (;;) {
            if (disconnected())
                return std::nullopt;
            std::optional<T> item;
            core_->queue.wait_dequeue(item); // the closing mark wakes a wait on a closed channel
            if (item) {
                core_->pending.fetch_sub(1, std::memory_order_relaxed);
                return item;
            }
        }
    }

    // Blocks until a message arrives or `limit` has passed; empty then, or once every sender is
    // gone and nothing is left.
    template <class Rep, class Period>
    std::optional<T> receive_for(std::chrono::duration<Rep, Period> limit) {
        if (!core_)
            return std::nullopt;
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (disconnected())
                return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                until - std::chrono::steady_clock::now());
            std::optional<T> item;
            if (left.count() <= 0 || !core_->queue.wait_dequeue_timed(item, left.count()))
                return std::nullopt;
            if (item) {
                core_->pending.fetch_sub(1, std::memory_order_relaxed);
                return item;
            }
        }
    }
    // True once every sender is gone and every message has been received.
    bool disconnected() const {
        return !core_ || (core_->senders.load(std::memory_order_acquire) == 0 &&
                          core_->pending.load(std::memory_order_acquire) == 0);
    }

    explicit operator bool() const { return core_ != nullptr; }

  private:
    template <class U> friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

    void close() {
        if (core_)
            core_->receiver_alive.store(false, std::memory_order_release);
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T> std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

} // namespace parlowen

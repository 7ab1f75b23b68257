#pragma once
// Waiting for a condition: the one way a test waits for another thread, process or window. Tests
// wait for what they can see (a window, a pixel, a file, a flag), never for a fixed time.

#include <chrono>
#include <functional>
#include <thread>

namespace parlowen::test {

// Asks `done` until it holds or `limit` has passed, pausing `every` between two questions; true
// when it held. `done` is asked at once, and once more after the limit has passed before giving
// up. A `done` that also does a step of work (draws a frame, runs
// a main loop iteration, takes a message) does it at each question.
inline bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds limit,
                       std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

} // namespace parlowen::test

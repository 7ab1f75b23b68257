// The part of one window per user that is the same on every system: the claim runs on a thread of
// its own, which stays to answer later starts, and the main thread waits only for its outcome.

#include "platform/one_window.h"
#include "platform/one_window_system.h"

#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace parlowen {

namespace {

// A desktop that does not answer this soon is taken for one without another window: this start
// then opens its own rather than none at all.
constexpr auto kClaimWait = std::chrono::seconds(15);

} // namespace

WindowClaim claim_window(const std::vector<std::filesystem::path> &paths, Sender<HandedFiles> handed,
                         RepaintHandle repaint) {
    if (!one_window_system::reachable())
        return WindowClaim::Alone;
    auto decision = std::make_shared<std::promise<WindowClaim>>();
    std::future<WindowClaim> outcome = decision->get_future();
    auto deliver = [handed = std::move(handed), repaint = std::move(repaint)](HandedFiles files) {
        handed.send(std::move(files));
        request_repaint(repaint);
    };
    try {
        std::thread([paths, decision, deliver = std::move(deliver)] {
            bool told = false;
            const auto decided = [&](WindowClaim claim) {
                if (!std::exchange(told, true))
                    decision->set_value(claim);
            };
            try {
                one_window_system::claim_and_serve(paths, decided, deliver);
            } catch (...) {
                // Reported below as a window of its own, unless the outcome was already told.
            }
            decided(WindowClaim::Alone);
        }).detach();
    } catch (const std::system_error &) {
        return WindowClaim::Alone;
    }
    if (outcome.wait_for(kClaimWait) != std::future_status::ready)
        return WindowClaim::Alone;
    return outcome.get();
}

} // namespace parlowen

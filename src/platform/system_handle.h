#pragma once
// An open file of the system, closed when its owner goes: a descriptor on Linux, a handle on
// Windows. The owner of every such file the platform layer keeps open: output files, locks and
// regular files read. Any thread may close one; one thread per handle at a time. Never throws.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace parlowen {

class SystemHandle {
  public:
    // No file: -1, which is no descriptor on Linux and INVALID_HANDLE_VALUE on Windows.
    static constexpr std::intptr_t kNone = -1;

    SystemHandle() = default;
    explicit SystemHandle(std::intptr_t handle) : handle_(handle) {}
    SystemHandle(SystemHandle &&other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    SystemHandle &operator=(SystemHandle &&other) noexcept;
    SystemHandle(const SystemHandle &) = delete;
    SystemHandle &operator=(const SystemHandle &) = delete;
    ~SystemHandle(); // closes, its errors unseen

    // The system's descriptor or handle; kNone when empty.
    std::intptr_t get() const { return handle_; }
    // Gives up the handle without closing it.
    std::intptr_t release() { return std::exchange(handle_, kNone); }

  private:
    std::intptr_t handle_ = kNone;
};

// Closes `handle`, which the caller owns; kNone does nothing. Gives the system's text when the
// close failed (a late write error shows up here on some file systems). One implementation per
// system: system_handle.cpp, system_handle_windows.cpp.
std::optional<std::string> close_system_handle(std::intptr_t handle) noexcept;

} // namespace parlowen

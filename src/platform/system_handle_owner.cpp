#include "platform/output_file.h"
#include "platform/system_handle.h"

// The owning, the same on every system: it rests on close_system_handle, which each system
// implements in its own file.
namespace parlowen {

SystemHandle &SystemHandle::operator=(SystemHandle &&other) noexcept {
    if (this != &other) {
        (void)close_system_handle(handle_);
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

SystemHandle::~SystemHandle() {
    (void)close_system_handle(handle_);
}

std::optional<std::string> close_output(OutputFile &file) {
    return close_system_handle(file.release());
}

} // namespace parlowen

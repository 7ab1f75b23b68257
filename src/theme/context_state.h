#pragma once
// State that the window's own widgets keep from frame to frame beside Dear ImGui's: the focus
// order, the styles and fonts, the next frame's deadline, a hover text's wait. It belongs to the
// current Dear ImGui context, as the toolkit's own state does: made the first time it is asked for
// and destroyed with the context, so a new context (each test's) starts afresh and no widget keeps
// a static of its own.
//
// On the thread that uses the context (install_look's thread, then the GUI thread, never both at
// once).

#include <memory>
#include <typeindex>

namespace parlowen {

namespace context_state_detail {
// The state of type `type` of the current context, or null when it has none yet.
void *find(std::type_index type);
// Hands `state` to the current context, which destroys it with itself; returns it.
void *keep(std::type_index type, std::shared_ptr<void> state);
} // namespace context_state_detail

// The current context's T, value-initialised the first time. Needs a current Dear ImGui context.
template <class T> T &context_state() {
    if (void *found = context_state_detail::find(typeid(T)))
        return *static_cast<T *>(found);
    return *static_cast<T *>(context_state_detail::keep(typeid(T), std::make_shared<T>()));
}

} // namespace parlowen

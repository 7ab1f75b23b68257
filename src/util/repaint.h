#pragma once
// The handle a background thread calls to ask the window for another frame. Calling it is
// thread-safe; an empty handle does nothing (tests and the command-line tool have no window).

#include <functional>

namespace parlowen {

using RepaintHandle = std::function<void()>;

inline void request_repaint(const RepaintHandle &repaint) {
    if (repaint)
        repaint();
}

} // namespace parlowen

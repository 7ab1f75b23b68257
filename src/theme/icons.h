#pragma once
// The line icons, drawn from code with the painter: no image or texture is involved.

#include "theme/palette.h"

#include <imgui.h>

#include <cstddef>

namespace parlowen {

enum class Icon {
    Close,
    Play,
    Stop,
    Plus,
    Folder,
    Retry,
    Search,
    Copy,
    Save,
    Check,
    Alert,
    Audio,
    Video,
    ChevronDown,
    ChevronRight,
    Pause,
};
inline constexpr std::size_t kIconCount = 16;

// Paints `icon` centred on `center` (points) in `color`. GUI thread, inside a frame.
void draw_icon(ImDrawList *painter, ImVec2 center, Icon icon, Color color);

} // namespace parlowen

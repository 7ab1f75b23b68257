// A Dear ImGui context for drawing without a window, for tests of widgets and panels.
#pragma once

#include <imgui.h>

namespace parlowen {

// A context of `size` points at 60 frames a second, with Dear ImGui's own font built; the caller
// destroys it. Gives the context's IO for key maps and the like.
inline ImGuiIO &create_headless_context(ImVec2 size = ImVec2(980, 680)) {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = size;
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return io;
}

} // namespace parlowen

// The Dear ImGui context the panel benchmarks draw into: the window's size, the real fonts and the
// light theme, without a window.
#pragma once

#include "platform/system_fonts.h"
#include "theme/look.h"

#include <imgui.h>

namespace parlowen {

// Creates the context with the font atlas built; the caller destroys it.
inline void create_bench_context() {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(980, 680);
    io.DeltaTime = 1.0f / 60.0f;
    install_look(find_font_faces());
    use_theme(Theme::Light);
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

} // namespace parlowen

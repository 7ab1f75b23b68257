#include "theme/context_state.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <utility>
#include <vector>

namespace parlowen::context_state_detail {

namespace {

// A handful of kinds, each looked up a few times a frame: a list beats a map.
struct States {
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> kept;
};

// The context's user data holds its States; its shutdown hook frees them, whoever destroys it.
States *states_of_current(bool create) {
    ImGuiIO &io = ImGui::GetIO();
    if (io.UserData || !create)
        return static_cast<States *>(io.UserData);
    auto *states = new States;
    io.UserData = states;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.UserData = states;
    hook.Callback = [](ImGuiContext *context, ImGuiContextHook *self) {
        delete static_cast<States *>(self->UserData);
        context->IO.UserData = nullptr;
    };
    ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
    return states;
}

} // namespace

void *find(std::type_index type) {
    if (States *states = states_of_current(false))
        for (auto &[kind, state] : states->kept)
            if (kind == type)
                return state.get();
    return nullptr;
}

void *keep(std::type_index type, std::shared_ptr<void> state) {
    void *raw = state.get();
    states_of_current(true)->kept.emplace_back(type, std::move(state));
    return raw;
}

} // namespace parlowen::context_state_detail

#include "shell/events.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <algorithm>

namespace parlowen {
namespace {

// Keys that our shortcuts use, in the form match_shortcut takes.
char shortcut_key(SDL_Keycode key) {
    switch (key) {
    case SDLK_o: return 'o';
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return '\r';
    case SDLK_f: return 'f';
    case SDLK_c: return 'c';
    case SDLK_s: return 's';
    case SDLK_z: return 'z';
    case SDLK_y: return 'y';
    case SDLK_k: return 'k';
    case SDLK_j: return 'j';
    case SDLK_l: return 'l';
    default: return 0;
    }
}

// The window id that marks the text events made from the key watch's text.
constexpr Uint32 kWatchedText = 0xFFFFFFFFu;

// A key that Dear ImGui reads as a key, as opposed to one that only types text.
bool read_as_key(const SDL_Keysym &key) {
    if ((key.mod & (KMOD_CTRL | KMOD_LALT | KMOD_GUI)) != 0)
        return true;
    if (key.sym == SDLK_UNKNOWN) // a key lent to a character for a moment: it only types
        return false;
    return (key.sym & SDLK_SCANCODE_MASK) != 0 || key.sym < 0x20 || key.sym == SDLK_DELETE;
}

} // namespace

Pumped pump_events(EventPump &pump, std::optional<SDL_Event> first, FrameInput &input) {
    Pumped out;
    bool key_pressed = false; // a key read as a key went down in this frame
    bool text_taken = false;  // text went to Dear ImGui in this frame
    SDL_Event ev = first.value_or(SDL_Event{});
    bool got = first.has_value();
    while (got) {
        const bool key_event = ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP || ev.type == SDL_TEXTINPUT;
        if ((key_pressed && key_event) ||
            (text_taken && ev.type == SDL_KEYDOWN && read_as_key(ev.key.keysym))) {
            pump.carried = ev;
            out.input = true;
            break;
        }
        bool to_imgui = true;
        switch (ev.type) {
        case SDL_QUIT: out.close = true; break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE &&
                ev.window.windowID == SDL_GetWindowID(pump.window))
                out.close = true;
            if (ev.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
                out.display_changed = true;
            out.input = true;
            break;
        case SDL_SYSWMEVENT:
            // SDL passes each event of the window system on before it makes its own of it: a press
            // of a lent key becomes the watch's text here, in place of SDL's text for it.
            pump.text_replaced = false;
            if (ev.syswm.msg && follow_file_drag(*pump.drag_watch, *ev.syswm.msg, input.files_dragged_over))
                out.input = true;
            if (ev.syswm.msg) {
                if (auto text = lent_key_text(*pump.key_watch, *ev.syswm.msg);
                    text && text->size() < sizeof ev.text.text) {
                    SDL_Event typed{};
                    typed.type = SDL_TEXTINPUT;
                    typed.text.windowID = kWatchedText;
                    std::copy(text->begin(), text->end(), typed.text.text);
                    pump.text_replaced = true;
                    ev = typed;
                    continue; // taken as the next event
                }
            }
            to_imgui = false;
            break;
        case SDL_TEXTINPUT:
            if (ev.text.windowID != kWatchedText && pump.text_replaced) {
                to_imgui = false;
                pump.text_replaced = false;
            }
            out.input = true;
            break;
        case SDL_DROPFILE:
            input.files_dragged_over = false;
            if (ev.drop.file) {
                input.dropped_paths.emplace_back(ev.drop.file);
                SDL_free(ev.drop.file);
            }
            to_imgui = false;
            break;
        case SDL_KEYDOWN: {
            const Uint16 mod = ev.key.keysym.mod;
            if (auto s = match_shortcut(shortcut_key(ev.key.keysym.sym), (mod & KMOD_CTRL) != 0,
                                        (mod & KMOD_SHIFT) != 0, ImGui::GetIO().WantTextInput)) {
                // Consumed here, so no widget sees the press. A shortcut may move the keyboard (Ctrl+F
                // to the search field): what is typed after it waits for the frame that has moved it.
                ++input.shortcut_presses[static_cast<std::size_t>(*s)];
                to_imgui = false;
                key_pressed = true;
            } else if (ev.key.keysym.sym == SDLK_TAB) {
                // Our own focus order moves; Dear ImGui's would only jump between text fields.
                ++((mod & KMOD_SHIFT) != 0 ? input.keys.back_tab : input.keys.tab);
                to_imgui = false;
                key_pressed = true; // as after a shortcut
            } else {
                if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) {
                    ++input.keys.enter;
                    input.keys.enter_shift = (mod & KMOD_SHIFT) != 0;
                } else if (ev.key.keysym.sym == SDLK_ESCAPE) {
                    ++input.keys.escape;
                } else if (ev.key.keysym.sym == SDLK_SPACE) {
                    ++input.keys.space;
                } else if (ev.key.keysym.sym == SDLK_UP) {
                    ++input.keys.up;
                } else if (ev.key.keysym.sym == SDLK_DOWN) {
                    ++input.keys.down;
                }
                if (read_as_key(ev.key.keysym))
                    key_pressed = true;
            }
            out.input = true;
            break;
        }
        case SDL_KEYUP: out.input = true; break;
        default:
            if (ev.type != pump.repaint_type)
                out.input = true;
            break;
        }
        if (to_imgui && ev.type != pump.repaint_type) {
            ImGui_ImplSDL2_ProcessEvent(&ev);
            text_taken = text_taken || ev.type == SDL_TEXTINPUT;
            // The backend takes the modifiers as SDL holds them now, which is after every event
            // read so far; Ctrl+A in a text field needs them as they were at this key.
            if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) {
                ImGuiIO &io = ImGui::GetIO();
                const Uint16 mod = ev.key.keysym.mod;
                io.KeyShift = (mod & KMOD_SHIFT) != 0;
                io.KeyCtrl = (mod & KMOD_CTRL) != 0;
                io.KeyAlt = (mod & KMOD_ALT) != 0;
                io.KeySuper = (mod & KMOD_GUI) != 0;
            }
        }
        got = SDL_PollEvent(&ev) != 0;
    }
    return out;
}

} // namespace parlowen

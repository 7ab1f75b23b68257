#pragma once
// The window shell's reading of SDL's events into a frame's input.
//
// Dear ImGui reads a key as held or not once per frame, so a key pressed and released between two
// frames would never be seen (Enter and Escape in the text fields, on a busy machine or from a
// scripted keyboard). After such a key goes down, the key events and text that follow wait for the
// next frame: its release would hide the press, a second press would merge with it, a modifier's
// release would take Ctrl from Ctrl+A, and the text field takes a frame's text before its keys, so
// text typed after Backspace would be deleted by it. Such a key that follows text waits too: the
// field ignores a frame's text while Ctrl is held, so Ctrl+A right after typing would lose it.
//
// Typed text is not bound to frames: every character SDL holds is taken in the frame, in order,
// however fast it comes (a burst of typing, an input method's whole word, a tool that types). Keys
// that only type (letters, digits, punctuation, space, with no Ctrl, Alt or system key held) need
// no frame of their own: their text carries them, so their presses and releases pass at once.
//
// A tool that types characters missing from the keyboard (an on-screen keyboard, a typing tool)
// lends a spare key to each one for a few milliseconds, and a key event read after that moment
// names whatever the key means by then. SDL reads the window system's events into its own queue
// whenever it is pumped, so the loop pumps between the longer steps of each frame as well; and the
// key watch (platform/window_system.h), which reads the presses on a thread of its own as they
// come, gives the text of each lent key in place of SDL's.

#include "app/app.h"
#include "platform/window_system.h"

#include <SDL.h>

#include <optional>

namespace parlowen {

// What the translation keeps from one frame to the next.
struct EventPump {
    Uint32 repaint_type = 0;
    SDL_Window *window = nullptr;
    DragWatch *drag_watch = nullptr;
    KeyWatch *key_watch = nullptr;
    bool text_replaced = false;       // the key press just read typed the watch's text, not SDL's
    std::optional<SDL_Event> carried; // the event that waits for the next frame
};

struct Pumped {
    bool input = false; // something other than a repaint request arrived: draw a few frames
    bool close = false; // the window is to close
    bool display_changed = false; // the window moved to another monitor, maybe of another scale
};

// Turns `first` and every event SDL holds now into this frame's input for Dear ImGui and the App.
// Needs a Dear ImGui context; the watches are used only for the window system's own events.
Pumped pump_events(EventPump &pump, std::optional<SDL_Event> first, FrameInput &input);

} // namespace parlowen

#pragma once
// The window system beneath SDL: the program's window with its OpenGL context, what is set before
// it opens, its display's scale, and the X11 messages that tell when files are dragged over it and
// which keys are lent to characters. GUI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace parlowen {

// Before SDL_Init: empty when a desktop display can be reached, else the sentence that says why
// not. On Linux that is DISPLAY or WAYLAND_DISPLAY (or a video driver chosen through
// SDL_VIDEODRIVER); Windows always has its desktop.
std::string find_display_problem();

// After SDL_Init: empty when the video driver SDL chose draws on a desktop, else the sentence that
// says why not. Without a desktop session SDL falls back to drivers that draw into nothing
// (offscreen, the console's frame buffer); a window nobody can see would only look like a hang.
std::string check_video_driver();

// Before SDL_Init: the application name, which SDL also gives the desktop as the window class,
// and the hints our window wants from the window system.
void prepare_window_system(const char *application_name);

// Loads the OpenGL driver on a thread of its own while SDL's video part starts. SDL loads it only
// when the window is made, after that start, and loading it (the driver with its code generator)
// is the longest step of a start. On X11 the thread opens a connection of its own to the display
// and asks the display's GLX for its extensions, which loads the driver that the window's context
// will use; it keeps the connection, and with it the driver, until the handle is dropped, then
// closes it and ends. Null where nothing is loaded ahead: Windows, another window system, an
// OpenGL library chosen through SDL_OPENGL_LIBRARY. Call after SDL_Init(SDL_INIT_EVENTS) (a
// library being loaded holds every other thread's loading, SDL's of its D-Bus library too) and
// before SDL's video part; drop it once the window's context exists. Dropping never waits.
class GlDriverLoad;
struct GlDriverLoadDeleter {
    void operator()(GlDriverLoad *load) const;
};
using GlDriverLoadPtr = std::unique_ptr<GlDriverLoad, GlDriverLoadDeleter>;
GlDriverLoadPtr start_gl_driver_load();

// After SDL_Init, before SDL_CreateWindow: an OpenGL 3.2 core, forward-compatible,
// double-buffered context.
void request_gl_context();

// How many pixels the desktop wants per point, after SDL_Init with the video driver chosen. On
// X11, the conventions that GTK and Qt programs follow: GDK_SCALE when it holds a whole number from
// 1 to 8, else the X resource Xft.dpi divided by 96; 1 when neither says more. On Windows, the
// system's display scale (LogPixels divided by 96), the program being aware of it. Other window
// systems scale the window themselves (SDL reports a larger drawable), so there it is 1. Limited to
// 1 to 8.
float desktop_scale();

// After `window` moved to another display: the pixels per point that display wants. Windows has
// a scale per display; elsewhere the desktop's one scale holds, and `current` is given back.
float window_display_scale(SDL_Window *window, float current);

// A resizable window with an OpenGL 3.2 core context, sized in points times `scale`, the pixels
// per point that we draw at ourselves: the desktop's scale on X11 and Windows, where windows are
// sized in pixels. Where the window system scales (a drawable larger than the window), SDL's
// report adds to it (native_pixels_per_point).
struct GlWindow {
    SDL_Window *window = nullptr;
    void *gl = nullptr; // SDL's OpenGL context
    float scale = 1.0f;
    int min_width = 0, min_height = 0; // points
};

struct GlWindowRequest {
    const char *title = "";
    int width = 0, height = 0;         // points
    int min_width = 0, min_height = 0; // points
    std::span<const std::uint8_t> icon_rgba; // a square icon, RGBA rows from the top; may be empty
    int icon_size = 0;
    bool one_pixel_per_point = false; // draw one point as one pixel, whatever the desktop's scale
};

// Starts SDL's event queue and video part and opens the window with its context, made current
// with a swap at each display refresh; on failure returns the sentence that says why (nothing is
// to be closed then but what `window` holds). `scale_known` runs once the scale is known, before
// the window and the context are made (which loads the OpenGL driver, the longest step of a
// start), so that work needing only the scale can go on beside them.
std::string open_gl_window(GlWindow &window, const GlWindowRequest &request,
                           const std::function<void(float)> &scale_known);

// The window and the video part of SDL go: closing the display also ends the OpenGL driver's
// threads, one of which runs at idle priority and would otherwise be left to free the process's
// memory at its end, slowly on a busy machine. SDL's event queue stays, because background threads
// may still push repaint events through it until the process ends.
void close_gl_window(GlWindow &window);

// After the window moved to a display that may have another scale: it keeps its size in points at
// the new scale. True when the scale changed.
bool follow_display_scale(GlWindow &window);

// The display's physical pixels per point of the window (0 when it reports none).
float native_pixels_per_point(const GlWindow &window);

// Follows drags of files over one window.
class DragWatch;
struct DragWatchDeleter {
    void operator()(DragWatch *watch) const;
};
using DragWatchPtr = std::unique_ptr<DragWatch, DragWatchDeleter>;

// Starts watching `window` (never null); on a window system other than X11 no drag is ever seen.
DragWatchPtr watch_file_drags(SDL_Window *window);

// Updates `dragged_over` from one window-manager event; true when it changed.
bool follow_file_drag(const DragWatch &watch, const SDL_SysWMmsg &msg, bool &dragged_over);

// Follows the keys of one window that are lent to characters. Typing tools and on-screen keyboards
// type a character the keyboard has no key for by lending it a spare key for a few milliseconds.
// SDL finds a key's character only when it reads the key's event, which may be after the key was
// given back: the character is then lost, or read as the next one. The watch reads the same key
// presses as they arrive, on a connection and a thread of its own, and keeps the characters of
// the lent keys.
class KeyWatch;
struct KeyWatchDeleter {
    void operator()(KeyWatch *watch) const;
};
using KeyWatchPtr = std::unique_ptr<KeyWatch, KeyWatchDeleter>;

// Starts watching `window` (never null); on a window system other than X11 it sees nothing.
KeyWatchPtr watch_lent_keys(SDL_Window *window);

// For one window-manager event: when it is the press of a lent key, the text that the press typed
// (what SDL gives for it, if anything, is to be dropped); otherwise nothing.
std::optional<std::string> lent_key_text(KeyWatch &watch, const SDL_SysWMmsg &msg);

} // namespace parlowen

// The program's window and its OpenGL context, the same on every system: SDL passes the requests
// to each system's own way of making them.

#include "platform/window_system.h"

#include <SDL.h>

#include <cmath>

namespace parlowen {

// SDL reads these attributes while it makes an OpenGL window and its context, so they are set once
// the video part runs and before SDL_CreateWindow.
void request_gl_context() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

namespace {

// Rounds to the nearest whole number, halves away from zero: 5 points at 1.5 give 7.5, so 8.
int scaled(int points, float scale) {
    return static_cast<int>(std::lround(static_cast<float>(points) * scale));
}

} // namespace

std::string open_gl_window(GlWindow &window, const GlWindowRequest &request,
                           const std::function<void(float)> &scale_known) {
    if (auto problem = find_display_problem(); !problem.empty())
        return problem;
    prepare_window_system(request.title);
    // The event queue is started on its own, so that it outlives the video part, which goes with
    // the window: background threads may push repaint events until the process ends.
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        return std::string("Could not start the window system: ") + SDL_GetError();
    // Held until the window's context has the driver too: the end of this function.
    const GlDriverLoadPtr driver_load = start_gl_driver_load();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::string("Could not start the window system: ") + SDL_GetError();
    if (auto problem = check_video_driver(); !problem.empty())
        return problem;
    request_gl_context();
    window.scale = request.one_pixel_per_point ? 1.0f : desktop_scale();
    window.min_width = request.min_width;
    window.min_height = request.min_height;
    if (scale_known)
        scale_known(window.scale);
    window.window = SDL_CreateWindow(request.title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     scaled(request.width, window.scale), scaled(request.height, window.scale),
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window.window)
        return std::string("Could not open the window: ") + SDL_GetError();
    SDL_SetWindowMinimumSize(window.window, scaled(request.min_width, window.scale),
                             scaled(request.min_height, window.scale));
    if (!request.icon_rgba.empty() && request.icon_size > 0 &&
        request.icon_rgba.size() == static_cast<std::size_t>(request.icon_size) * request.icon_size * 4) {
        // SDL only reads the pixels while it makes the icon; the surface does not own them.
        auto *pixels = const_cast<std::uint8_t *>(request.icon_rgba.data());
        if (SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, request.icon_size, request.icon_size, 32,
                                                                   request.icon_size * 4, SDL_PIXELFORMAT_ABGR8888)) {
            SDL_SetWindowIcon(window.window, icon);
            SDL_FreeSurface(icon);
        }
    }
    window.gl = SDL_GL_CreateContext(window.window);
    if (!window.gl)
        return std::string("Could not create an OpenGL 3.2 context: ") + SDL_GetError();
    SDL_GL_MakeCurrent(window.window, window.gl);
    SDL_GL_SetSwapInterval(1);
    return {};
}

// The context goes before the window it was made for. SDL counts the starts of each part, and
// video started the events once more by itself, so quitting video leaves the separate start of the
// events in force.
void close_gl_window(GlWindow &window) {
    if (window.gl)
        SDL_GL_DeleteContext(window.gl);
    if (window.window)
        SDL_DestroyWindow(window.window);
    window = GlWindow{};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool follow_display_scale(GlWindow &window) {
    const float scale = window_display_scale(window.window, window.scale);
    if (scale == window.scale)
        return false;
    // The size is read before the minimum changes, because a raised minimum may itself enlarge the
    // window.
    int w = 0, h = 0;
    SDL_GetWindowSize(window.window, &w, &h);
    // The minimum goes first, since SDL holds a new size to it: going from scale 2 to 1, an old
    // minimum of 800 would stop a window from shrinking to 400.
    SDL_SetWindowMinimumSize(window.window, scaled(window.min_width, scale), scaled(window.min_height, scale));
    // The current size already contains the old scale, so only the ratio is applied: from 1.25 to
    // 1.5, a width of 1000 becomes 1200.
    const float ratio = scale / window.scale;
    SDL_SetWindowSize(window.window, scaled(w, ratio), scaled(h, ratio));
    window.scale = scale;
    return true;
}

// Drawable pixels per unit of window width, such as 1600 / 800 = 2; a width of zero gives 0
// instead of a division by zero.
float native_pixels_per_point(const GlWindow &window) {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window.window, &w, &h);
    SDL_GL_GetDrawableSize(window.window, &pw, &ph);
    return w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 0.0f;
}

} // namespace parlowen

// Process entry and the window shell: SDL2 with an OpenGL 3.2 core context and Dear ImGui.
//
// The loop sleeps in SDL's event wait. It wakes for input, for a repaint event that any thread may
// push, or for the earliest frame that the last frame asked for (the 250 ms rule while work runs,
// animations). After input it keeps drawing a few frames until Dear ImGui has settled.
//
// In the screenshot mode the shell runs the mode's step before each frame, reads the pixels of a
// frame when the mode asks, hands them to the next frame, and closes when the mode is done.
//
// Built a second time for the window tests only, with PARLOWEN_TEST_DOWNLOADS: that build fetches
// models from the test's own server. The program itself has no such switch.

#include "app/app.h"
#include "app/args.h"
#include "app/icon.h"
#include "app/updates.h"
#include "platform/command_line.h"
#include "platform/file_dialog.h"
#include "platform/one_window.h"
#include "platform/system_fonts.h"
#include "platform/updater.h"
#include "platform/window_system.h"
#include "shell/events.h"
#include "shots/shots.h"
#include "theme/frames.h"
#include "theme/look.h"
#include "util/path_text.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#ifdef PARLOWEN_TEST_DOWNLOADS
#include <filesystem>
#endif
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace parlowen {
namespace {

// Frames drawn after the last input event: hover and layout changes need a frame or two to show.
constexpr int kSettleFrames = 3;

// The sanitizer build looks for leaks here, since the process ends with _Exit, which skips the
// check at exit. It looks before the window closes: the OpenGL driver holds memory through its own
// globals, which would look lost once the driver is unloaded. Only the first call looks.
void check_for_leaks() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

// Opens the program's window; on failure returns the error text. See open_gl_window.
std::string open_window(GlWindow &window, bool one_pixel_per_point,
                        const std::function<void(float)> &scale_known) {
    const auto icon = make_window_icon();
    GlWindowRequest request;
    request.title = "Parlowen";
    request.width = 980;
    request.height = 680;
    request.min_width = 820;
    request.min_height = 560;
    request.icon_rgba = icon;
    request.icon_size = kIconSize;
    request.one_pixel_per_point = one_pixel_per_point;
    return open_gl_window(window, request, scale_known);
}

// Waits for the next event, or until the deadline the last frame asked for. True when an event
// was taken into `ev`.
bool wait_for_event(SDL_Event &ev, int settle_frames) {
    if (settle_frames > 0)
        return SDL_PollEvent(&ev) != 0;
    auto deadline = take_frame_deadline();
    if (!deadline)
        return SDL_WaitEvent(&ev) != 0;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - FrameClock::now()).count();
    if (wait <= 0)
        return SDL_PollEvent(&ev) != 0;
    return SDL_WaitEventTimeout(&ev, static_cast<int>(wait)) != 0;
}

// A copy of the last frame's drawing, shown again while a file dialog holds the GUI thread: the
// toolkit's own drawing of it is gone once the next frame has begun, and the dialog opens from
// inside a frame.
class LastFrame {
  public:
    void keep(const ImDrawData &data) {
        while (copies_.size() < static_cast<std::size_t>(data.CmdListsCount))
            copies_.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
        lists_.clear();
        for (int i = 0; i < data.CmdListsCount; ++i) {
            ImDrawList &copy = *copies_[static_cast<std::size_t>(i)];
            copy.CmdBuffer = data.CmdLists[i]->CmdBuffer;
            copy.IdxBuffer = data.CmdLists[i]->IdxBuffer;
            copy.VtxBuffer = data.CmdLists[i]->VtxBuffer;
            copy.Flags = data.CmdLists[i]->Flags;
            lists_.push_back(&copy);
        }
        data_ = data;
        data_.CmdLists = lists_.data();
        font_texture_ = ImGui::GetIO().Fonts->TexID;
    }

    void draw(SDL_Window *window) {
        if (!data_.Valid)
            return;
        // The font atlas may have been baked again since (new characters): its texture is new.
        if (const ImTextureID font_texture = ImGui::GetIO().Fonts->TexID; font_texture != font_texture_) {
            for (ImDrawList *list : lists_)
                for (ImDrawCmd &cmd : list->CmdBuffer)
                    if (cmd.TextureId == font_texture_)
                        cmd.TextureId = font_texture;
            font_texture_ = font_texture;
        }
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&data_);
        SDL_GL_SwapWindow(window);
    }

  private:
    std::vector<std::unique_ptr<ImDrawList>> copies_;
    std::vector<ImDrawList *> lists_;
    ImDrawData data_;
    ImTextureID font_texture_ = nullptr;
};

// The pixels of the frame just drawn, before it is shown, with the rows turned to run from the top.
WindowImage read_frame_pixels(int width, int height) {
    WindowImage image;
    if (width <= 0 || height <= 0)
        return image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    const std::size_t row = std::size_t{image.width} * 4;
    std::vector<std::uint8_t> bottom_up(row * image.height);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    image.rgba.resize(bottom_up.size());
    for (std::size_t y = 0; y < image.height; ++y)
        std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - y) * row), row,
                    image.rgba.begin() + static_cast<std::ptrdiff_t>(y * row));
    return image;
}

#ifdef PARLOWEN_TEST_DOWNLOADS
// The window tests' build: models come from PARLOWEN_TEST_MODEL_ADDRESS (an address ending in "/"
// on the loopback server), trusting the certificate in PARLOWEN_TEST_CERTIFICATE.
void use_test_download_server(App &app) {
    DownloadOptions &options = app.model_download.options;
    if (const char *address = std::getenv("PARLOWEN_TEST_MODEL_ADDRESS")) {
        options.base_address = address;
        options.http.test.allow_plain_http = options.base_address.starts_with("http://");
    }
    if (const char *certificate = std::getenv("PARLOWEN_TEST_CERTIFICATE"))
        options.http.test.trusted_certificate = std::filesystem::path(certificate);
}
#endif

// Repaint requests through one SDL event type, registered before anything pushes it. A request that
// comes before the window's event queue exists is dropped: the first frame looks at everything.
struct RepaintEvents {
    Uint32 type = SDL_RegisterEvents(1);
    std::shared_ptr<std::atomic<bool>> ready = std::make_shared<std::atomic<bool>>(false);
    RepaintHandle handle() const {
        return [type = type, ready = ready] {
            if (!ready->load())
                return;
            SDL_Event e{};
            e.type = type;
            SDL_PushEvent(&e);
        };
    }
};

std::string run_window(std::vector<std::string> args, const RepaintEvents &repaint_events,
                       Receiver<HandedFiles> handed) {
    GlWindow shell; // the window, its OpenGL context and its pixels per point
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // The fonts are found and baked, and then the App is made, on a thread of their own while the
    // window and its GL context are made; nothing else touches the fonts, the styles, the font atlas
    // or the App until it is joined. The repaint event is known before: the App's threads push it.
    // The thread is made before the window starts and waits there for the scale: made later, it
    // would wait for the OpenGL driver being loaded beside the window's start, as a new thread
    // waits for any library being loaded.
    const ShotsArgs shots_args = parse_shots_args(args);
    const bool one_pixel_per_point = shots_args.asked;
    std::optional<ShotsState> shots;
    if (shots_args.folder)
        shots = ShotsState{*shots_args.folder};
    const Uint32 repaint_type = repaint_events.type;
    std::unique_ptr<App> app;
    auto [scale_sender, scale_receiver] = make_channel<float>();
    std::thread look_thread([&app, &args, &shots, repaint = repaint_events.handle(),
                             scale = std::move(scale_receiver)]() mutable {
        const std::optional<float> pixels_per_point = scale.receive();
        if (!pixels_per_point)
            return; // the window failed before its scale was known
        set_font_pixel_scale(*pixels_per_point);
        install_look(find_font_faces());
        if (shots)
            app = create_app(app_args_for_shots(args), repaint, shots_outside());
        else
            app = create_app(std::move(args), repaint);
    });
    const auto bake_look = [&](float scale) {
        repaint_events.ready->store(true); // SDL's events run from here on
        scale_sender.send(scale);
    };
    const std::string error = open_window(shell, one_pixel_per_point, bake_look);
    scale_sender = {};
    look_thread.join();
    if (!error.empty()) {
        app.reset();
        ImGui::DestroyContext();
        close_gl_window(shell);
        return error;
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);

    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr; // the window remembers nothing between runs
    ImGui_ImplSDL2_InitForOpenGL(shell.window, shell.gl);
    ImGui_ImplOpenGL3_Init("#version 150");

    LastFrame last_frame;
    set_file_dialog_owner(shell.window, [&] { last_frame.draw(shell.window); });
#ifdef PARLOWEN_TEST_DOWNLOADS
    use_test_download_server(*app);
#endif

    // The screenshot mode draws one point as one physical pixel, whatever the display's scale.
    ShotsWindow shots_window;
    const float zoom = shots ? prepare_shots_window(*app, native_pixels_per_point(shell)) : 1.0f;

    FrameInput input;
    int settle_frames = kSettleFrames;
    EventPump pump;
    pump.repaint_type = repaint_type;
    pump.window = shell.window;
    // The watches of drags and of lent keys start once the first frame is shown, which waits for
    // neither (the key watch has a connection and a thread of its own to open): nothing is dragged
    // over or typed into a window not yet drawn. Until then SDL passes on no window-manager
    // events, which the drag watch asks for, so the pump never looks for a watch.
    DragWatchPtr drag_watch;
    KeyWatchPtr key_watch;
    bool open = true;
    while (open) {
        std::optional<SDL_Event> first = std::exchange(pump.carried, std::nullopt);
        if (!first) {
            SDL_Event ev;
            if (wait_for_event(ev, settle_frames))
                first = ev;
        }
        const Pumped pumped = pump_events(pump, first, input);
        if (pumped.input)
            settle_frames = kSettleFrames;
        // Another start of the program handed its files to this window: they join the list as
        // dropped files do, and the window comes to the front.
        while (auto files = handed.try_receive()) {
            for (const auto &path : files->paths)
                input.dropped_paths.push_back(path_to_utf8(path));
            SDL_RaiseWindow(shell.window);
            settle_frames = kSettleFrames;
        }
        open = !pumped.close;
        // Moved to a display of another scale: lengths and fonts at the new scale from this frame.
        if (pumped.display_changed && !shots && follow_display_scale(shell))
            change_font_pixel_scale(shell.scale);
        if (!open)
            break;

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // The backend reads the pointer only while the window has the keyboard focus, from the
        // global pointer state, which lags behind on some X servers. SDL's state for our window
        // follows every motion event, so hover effects also show on a window without focus.
        if (SDL_GetMouseFocus() == shell.window) {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            io.MousePos = ImVec2(static_cast<float>(mx), static_cast<float>(my));
        }
        // The layout works in points: the window's pixels are shrunk to points, the frame buffer
        // is drawn at the full resolution. The screenshot mode's zoom undoes a scale that the window
        // system applies, so that one point is one physical pixel there.
        if (const float per_point = shell.scale * zoom; per_point != 1.0f) {
            io.DisplaySize = ImVec2(io.DisplaySize.x / per_point, io.DisplaySize.y / per_point);
            io.DisplayFramebufferScale =
                ImVec2(io.DisplayFramebufferScale.x * per_point, io.DisplayFramebufferScale.y * per_point);
            if (io.MousePos.x > -FLT_MAX && io.MousePos.y > -FLT_MAX)
                io.MousePos = ImVec2(io.MousePos.x / per_point, io.MousePos.y / per_point);
        }
        // The sample scenes are drawn as they are, whatever the pointer happens to rest on, and
        // nothing dropped or pressed on the window reaches them.
        if (shots)
            io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        ImGui::NewFrame();
        if (shots) {
            input = FrameInput{};
            run_shots_frame(*app, *shots, shots_window);
        }
        update_frame(*app, input);
        // The window system's events are read into SDL's queue between the longer steps of a
        // frame too (see pump_events).
        SDL_PumpEvents();
        ImGui::Render();
        last_frame.keep(*ImGui::GetDrawData());
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(shell.window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_PumpEvents();
        if (shots_window.request_screenshot) {
            shots_window.screenshot = read_frame_pixels(w, h);
            shots_window.request_screenshot = false;
        }
        SDL_GL_SwapWindow(shell.window);
        if (!drag_watch) {
            key_watch = watch_lent_keys(shell.window);
            pump.key_watch = key_watch.get();
            drag_watch = watch_file_drags(shell.window);
            pump.drag_watch = drag_watch.get();
        }
        SDL_PumpEvents();
        // New characters were noted during the frame: bake them before the next one.
        if (rebuild_fonts_if_needed()) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }

        if (shots_window.close)
            open = false;
        if (settle_frames > 0)
            --settle_frames;
        // A blinking text cursor needs frames while a field has the keyboard.
        if (io.WantTextInput)
            request_frame_within(std::chrono::milliseconds(500));
    }

    // The App has no exit handler: background threads are neither stopped nor waited for.
    set_file_dialog_owner(nullptr, {});
    app.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    check_for_leaks();
    close_gl_window(shell);
    return {};
}

} // namespace
} // namespace parlowen

int main(int argc, char **argv) {
    using namespace parlowen;
    install_app_failure_handlers();
    std::vector<std::string> args = program_arguments(argc, argv);
    // An installer's call is the framework's business, and this process then has nothing to do.
    if (!run_updater_startup(args))
        return 0;
    if (parse_start_args(args).auto_update) {
        run_auto_update();
        return 0;
    }
    const RepaintEvents repaint_events;
    Receiver<HandedFiles> handed;
    // The screenshot mode leaves no trace, the update check's time included, and reaches no other
    // window. Another start's window takes this one's files, and this process is done.
    if (!parse_shots_args(args).asked) {
        auto [handed_tx, handed_rx] = make_channel<HandedFiles>();
        handed = std::move(handed_rx);
        if (claim_window(media_paths_in(args), std::move(handed_tx), repaint_events.handle()) ==
            WindowClaim::HandedOver) {
            std::fflush(nullptr);
            std::_Exit(0);
        }
        schedule_update_check_at_start();
    }
    if (auto error = run_window(std::move(args), repaint_events, std::move(handed)); !error.empty())
        std::fprintf(stderr, "%s\n", error.c_str());
    // The worker may still be inside whisper.cpp, a probe inside FFmpeg, a download inside libcurl.
    // Returning from main would run the static destructors of those libraries and of ours under
    // their feet, so the process ends here without them: the window is gone, and every setting
    // was saved when it changed.
    std::fflush(nullptr);
    check_for_leaks(); // when the window did not open
    std::_Exit(0);
}

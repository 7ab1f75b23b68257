// The application state and the per-frame loop.
//
// Index:
//   create_app     - builds the App, starts the worker, reads settings and the command line
//   update_frame   - messages in, dropped files, shortcuts, repaint rule, then the three panels
//   start_batch    - the Transcribe action
//   layout helpers - panels as undecorated windows over one background fill

#include "app/app.h"

#include "app/args.h"
#include "app/batch.h"
#include "app/corrections_actions.h"
#include "app/download.h"
#include "app/feedback_send.h"
#include "app/intake.h"
#include "app/library_sync.h"
#include "app/panels.h"
#include "app/playback.h"
#include "app/side_panel_logic.h"
#include "app/transcript_actions.h"
#include "app/updates.h"
#include "engine/recognizer.h"
#include "engine/worker.h"
#include "model/catalogue.h"
#include "platform/system_theme.h"
#include "theme/focus.h"
#include "theme/frames.h"
#include "theme/look.h"
#include "util/path_text.h"

#include <imgui.h>

#include <cmath>
#include <thread>

namespace parlowen {

namespace {

constexpr float kSidePanelWidth = 316.0f;

// The keyboard's way through the window: the files card, the options and transcribe controls
// below it, the transcript, the footer, and the feedback window over everything.
enum FocusGroup : int { kFocusFiles, kFocusActions, kFocusTranscript, kFocusFooter, kFocusFeedback };

struct Margins {
    float left, right, top, bottom;
};

// A panel is an undecorated, unmovable window over the shared background fill, whose content
// area is the panel's rectangle less its inner margins.
void begin_panel(const char *id, ImVec2 pos, ImVec2 size, Margins m) {
    ImGui::SetNextWindowPos(ImVec2(pos.x + m.left, pos.y + m.top));
    ImGui::SetNextWindowSize(
        ImVec2(std::max(0.0f, size.x - m.left - m.right), std::max(0.0f, size.y - m.top - m.bottom)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(3);
}

// Height of what the current panel drew, measured from its top.
float content_height() {
    return ImGui::GetCursorPosY() - (ImGui::GetCursorPosY() > 0 ? ImGui::GetStyle().ItemSpacing.y : 0.0f);
}

// Keeps a measured height and asks for one more frame when it changed, so the layout settles.
void settle_height(float &stored, float measured) {
    measured = std::max(20.0f, std::round(measured));
    if (measured != stored) {
        stored = measured;
        request_frame_within(std::chrono::milliseconds(0));
    }
}

void run_shortcuts(App &app, FrameInput &input) {
    // The feedback window and the questions are modal: nothing behind them reacts, the keyboard
    // included, so their frames see no shortcut at all.
    if (app.feedback_window.feedback.kind != FeedbackState::Kind::Closed || app.models.confirm_deletion ||
        app.files.confirm_removing_all) {
        input.shortcut_presses = {};
        return;
    }
    // A correction being typed is kept before anything else reads the transcript; Ctrl+Enter
    // keeps it rather than starting a batch.
    const bool correcting = app.transcript_view.edit.has_value();
    for (Shortcut s : {Shortcut::Open, Shortcut::Start})
        if (pressed(input, s))
            finish_correcting(app, true);
    if (pressed(input, Shortcut::Open))
        app.outside->choose_files(app);
    if (pressed(input, Shortcut::Start) && !correcting)
        start_batch(app);
    if (pressed(input, Shortcut::CopyText))
        copy_transcript(app);
    if (pressed(input, Shortcut::Save))
        save_transcript(app, ExportFormat::Txt);
    if (pressed(input, Shortcut::Undo))
        undo_correction(app);
    if (pressed(input, Shortcut::Redo))
        redo_correction(app);
    if (pressed(input, Shortcut::PlayPause))
        toggle_playback(app);
    if (pressed(input, Shortcut::SkipBack))
        skip_playback(app, -kSkipMs);
    if (pressed(input, Shortcut::SkipForward))
        skip_playback(app, kSkipMs);
}

void lay_out_panels(App &app, const Palette &palette, const FrameInput &input) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImDrawList *back = ImGui::GetBackgroundDrawList();
    // All three panels share one fill; none has margins, rounding, shadow or stroke of its own.
    back->AddRectFilled(ImVec2(0, 0), display, to_u32(palette.background));

    // Footer along the bottom, with a separator line above it.
    const float footer_top = display.y - app.footer_height;
    // A filled row of whole points: a line would be centred on the row's edge and smear over two.
    back->AddRectFilled(ImVec2(0, std::round(footer_top)), ImVec2(display.x, std::round(footer_top) + 1.0f),
                        to_u32(palette.border));
    // The panels are drawn footer first, but the keyboard goes through them in reading order.
    set_focus_group(kFocusFooter);
    begin_panel("footer", ImVec2(0, footer_top), ImVec2(display.x, app.footer_height), {16, 16, 8, 8});
    const FooterRequests footer_asked = draw_footer_bar(app, palette);
    const float footer_content = content_height();
    ImGui::End();
    apply_footer_requests(app, footer_asked);
    settle_height(app.footer_height, footer_content + 16.0f);

    // Side panel: the actions area at its bottom, the files card above it.
    const Margins side{16, 0, 16, 4};
    const float side_inner_h = footer_top - side.top - side.bottom;
    const float side_inner_w = kSidePanelWidth - side.left - side.right;
    const float actions_top = side.top + side_inner_h - app.actions_height;
    set_focus_group(kFocusActions);
    begin_panel("actions", ImVec2(side.left, actions_top), ImVec2(side_inner_w, app.actions_height),
                {0, 0, 12, 0});
    const ActionsRequests actions_asked = draw_actions_panel(app, palette);
    const float actions_content = content_height();
    ImGui::End();
    apply_actions_requests(app, actions_asked);
    settle_height(app.actions_height, actions_content + 12.0f);

    set_focus_group(kFocusFiles);
    begin_panel("side", ImVec2(side.left, side.top), ImVec2(side_inner_w, actions_top - side.top),
                {0, 0, 0, 0});
    const FilesRequests files_asked = draw_side_panel(app, palette);
    ImGui::End();
    apply_files_requests(app, files_asked);

    // Central panel: everything right of the side panel and above the footer.
    set_focus_group(kFocusTranscript);
    begin_panel("central", ImVec2(kSidePanelWidth, 0), ImVec2(display.x - kSidePanelWidth, footer_top),
                {12, 16, 16, 4});
    const TranscriptRequests transcript_asked = draw_transcript_panel(app, palette, input);
    ImGui::End();
    apply_transcript_requests(app, transcript_asked);

    if (app.feedback_window.feedback.kind != FeedbackState::Kind::Closed) {
        set_focus_group(kFocusFeedback, true); // over the rest, it takes the keyboard alone
        draw_feedback_window(app, palette);
    }
    if (app.models.confirm_deletion) {
        set_focus_group(kFocusFeedback, true);
        apply_deletion_answer(app, draw_model_deletion_question(app, palette));
    }
    if (app.files.confirm_removing_all) {
        set_focus_group(kFocusFeedback, true);
        apply_removing_all_answer(app, draw_removing_all_question(app, palette));
    }
}

} // namespace

std::optional<Shortcut> match_shortcut(char key, bool ctrl, bool shift, bool typing) {
    if (!ctrl)
        return std::nullopt;
    switch (key) {
    case 'o': return Shortcut::Open;
    case '\r': return Shortcut::Start;
    case 'f': return Shortcut::Find;
    case 'c': return shift ? std::optional(Shortcut::CopyText) : std::nullopt;
    case 's': return Shortcut::Save;
    case 'z': return typing ? std::nullopt : std::optional(shift ? Shortcut::Redo : Shortcut::Undo);
    case 'y': return typing ? std::nullopt : std::optional(Shortcut::Redo);
    // The keys of sound editors: K pauses, J and L go back and forward. No text field uses them.
    case 'k': return Shortcut::PlayPause;
    case 'j': return Shortcut::SkipBack;
    case 'l': return Shortcut::SkipForward;
    default: return std::nullopt;
    }
}

Theme theme_in_effect(const App &app) {
    return choose_theme(app.theme_override, desktop_prefers_dark());
}

void install_app_failure_handlers() {
    install_failure_handlers();
}

std::unique_ptr<App> create_app(std::vector<std::string> args, RepaintHandle repaint,
                                std::unique_ptr<Outside> outside) {
    auto app = std::make_unique<App>();
    app->outside = std::move(outside);
    const StartArgs start = parse_start_args(args);
    // Unless "--theme" fixes it, the theme follows the desktop's scheme; a change wakes the window.
    if (!start.theme)
        follow_desktop_color_scheme(repaint);
    app->repaint = repaint;
    app->theme_override = start.theme;
    use_theme(theme_in_effect(*app));

    auto [request_tx, request_rx] = make_channel<EngineRequest>();
    auto [event_tx, event_rx] = make_channel<EngineEvent>();
    app->batch.engine_requests = std::move(request_tx);
    app->batch.engine_events = std::move(event_rx);
    std::thread(run_worker, std::move(request_rx), std::move(event_tx), repaint).detach();

    auto [manager_tx, manager_rx] = make_channel<FileManagerFailure>();
    app->file_manager_sender = std::move(manager_tx);
    app->file_manager_failures = std::move(manager_rx);

    auto [probe_tx, probe_rx] = make_channel<ProbeResult>();
    app->files.probe_sender = std::move(probe_tx);
    app->files.probe_results = std::move(probe_rx);

    app->settings = load_settings();
    app->version = installed_version_text();
    app->feedback_window.feedback_texts = default_feedback_texts();
    app->outside->find_models(app->models.present);
    app->languages = build_language_list();
    app->outside->open_library(*app);

    if (auto paths = media_paths_in(args); !paths.empty())
        add_files(*app, paths);
    return app;
}

void update_frame(App &app, FrameInput &input) {
    while (auto result = app.files.probe_results.try_receive())
        handle_probe_result(app, *result);
    while (auto event = app.batch.engine_events.try_receive())
        handle_engine_event(app, std::move(*event));
    poll_download(app);
    poll_feedback_send(app); // before the window is drawn, so a result shows in this frame
    apply_file_manager_failures(app);
    apply_library_problems(app);
    apply_kept_texts(app);
    check_correcting(app);
    poll_playback(app);

    app.files_dragged_over = input.files_dragged_over;
    if (!input.dropped_paths.empty()) {
        std::vector<std::filesystem::path> paths;
        for (const auto &p : input.dropped_paths)
            if (!p.empty())
                paths.push_back(path_from_utf8(p));
        if (!paths.empty())
            add_files(app, paths);
    }

    run_shortcuts(app, input);

    if (app.batch.current_job || app.model_download.download)
        request_frame_within(std::chrono::milliseconds(250));

    const Theme theme = theme_in_effect(app);
    use_theme(theme);
    const KeyPresses &k = input.keys;
    begin_focus_frame(FocusKeys{k.tab, k.back_tab, k.space + k.enter, k.up, k.down, k.escape},
                      palette_for(theme));
    lay_out_panels(app, palette_for(theme), input);
    end_focus_frame();
    // This frame's presses are used up; what a panel did not take up lapses.
    input.dropped_paths.clear();
    input.shortcut_presses = {};
    input.keys = {};
}

void start_batch(App &app) {
    if (app.batch.current_job || app.model_download.download)
        return;
    bool any_waiting = false;
    for (const auto &job : app.files.jobs)
        any_waiting = any_waiting || job.status.kind == JobStatus::Kind::Waiting;
    if (!any_waiting)
        return;
    const ModelKind kind = model_kind_from_setting(app.settings.model);
    if (app.models.present[model_index(kind)]) {
        app.batch.running = true;
        start_next_job(app);
    } else {
        start_download(app, kind);
    }
}

} // namespace parlowen

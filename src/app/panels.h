#pragma once
// The contents of the window's panels. Each is a free function that draws from the App and returns
// what the user asked for, which the frame applies through the operations of the App's parts once
// the panel is drawn. The transcript panel and the feedback window also keep their own state
// between frames (the search field, the scroll position, the note being written).

#include "app/app.h"
#include "app/footer_bar.h"
#include "app/side_panel_logic.h"
#include "app/transcript_actions.h"
#include "theme/palette.h"

namespace parlowen {

FooterRequests draw_footer_bar(const App &app, const Palette &palette);
// The options card and the transcribe controls; what the user asked for is applied afterwards
// (apply_actions_requests).
ActionsRequests draw_actions_panel(const App &app, const Palette &palette);
// The drop zone or the file list; what the user asked for is applied afterwards
// (apply_files_requests).
FilesRequests draw_side_panel(const App &app, const Palette &palette);
// `input`: this frame's keys for the search field, and Find to give it the keyboard. The panel
// keeps its own state in app.transcript_view; what the toolbar asked for is applied afterwards
// (apply_transcript_requests).
TranscriptRequests draw_transcript_panel(App &app, const Palette &palette, const FrameInput &input);
void draw_feedback_window(App &app, const Palette &palette);
// The question before the installed models are deleted, over the dimmed window.
DeletionAnswer draw_model_deletion_question(const App &app, const Palette &palette);
// The question before the whole list is removed, likewise.
DeletionAnswer draw_removing_all_question(const App &app, const Palette &palette);

} // namespace parlowen

#pragma once
// The contents of the window's panels. Each is a free function that draws from the App and
// changes it only through the operations its part of the window owns.

#include "app/app.h"
#include "theme/palette.h"

namespace parlowen {

void draw_footer_bar(App &app, const Palette &palette);
void draw_actions_panel(App &app, const Palette &palette); // options card and transcribe controls
void draw_side_panel(App &app, const Palette &palette);    // drop zone and file list
void draw_transcript_panel(App &app, const Palette &palette);
void draw_feedback_window(App &app, const Palette &palette);
// The question before the installed models are deleted, over the dimmed window.
void draw_model_deletion_question(App &app, const Palette &palette);

} // namespace parlowen

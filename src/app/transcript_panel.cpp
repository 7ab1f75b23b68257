#include "app/panels.h"

namespace parlowen {

void draw_transcript_panel(App &, const Palette &) {}

} // namespace parlowen

#include "app/panels.h"

namespace parlowen {

void draw_feedback_window(App &, const Palette &) {}

} // namespace parlowen

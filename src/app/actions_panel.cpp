#include "app/panels.h"

namespace parlowen {

void draw_actions_panel(App&, const Palette&) {}

} // namespace parlowen

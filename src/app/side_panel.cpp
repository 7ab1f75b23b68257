#include "app/panels.h"

namespace parlowen {

void draw_side_panel(App&, const Palette&) {}

} // namespace parlowen

#include "app/panels.h"

namespace parlowen {

void draw_footer_bar(App &, const Palette &) {}

} // namespace parlowen

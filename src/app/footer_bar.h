#pragma once
// The footer bar's actions. GUI thread only.

#include "app/app.h"

#include <optional>

namespace parlowen {

// The "Automatically update" switch: the setting changes at once and is written to the settings
// file, except in the screenshot mode, where only the value in memory changes.
void change_auto_update(App &app, bool on);

// What the user asked for in the footer in one frame, applied after it is drawn.
struct FooterRequests {
    std::optional<bool> auto_update; // the switch was flipped to this
    bool open_feedback = false;      // the feedback link
};
void apply_footer_requests(App &app, const FooterRequests &requests);

} // namespace parlowen

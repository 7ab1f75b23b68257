#pragma once
// The footer bar's actions. GUI thread only.

#include "app/app.h"

namespace parlowen {

// The "Automatically update" switch: the setting changes at once and is written to the settings
// file, except in the screenshot mode, where only the value in memory changes.
void change_auto_update(App &app, bool on);

} // namespace parlowen

// The app window's close while its page has work that must stop first (the shell's ClosePrompt):
// the question in a dialog over the window, then the page's step, then the close. A terminate
// signal skips the question but still runs the step. Main thread only.
#pragma once

#include "platform/webkitgtk/gtk_host.h"

namespace tidora::shell::platform {

// Called from the app window's delete-event: true when the close is held (a question asked or a
// page step running; the window stays open and registered), false when it may go ahead now.
bool hold_app_window_close(WindowState* state);

}  // namespace tidora::shell::platform

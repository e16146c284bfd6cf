// Desktop notifications from the app's page: its Notification permission is granted on the app's
// origin in the app window and refused everywhere else, and what it shows goes to the desktop as
// the application's own notification (clicking it brings the app window back). Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace tidora::shell::platform {

struct WindowState;

// Connects the permission request of STATE's view, and for the app window its notifications.
void handle_notifications(WindowState* state);

}  // namespace tidora::shell::platform

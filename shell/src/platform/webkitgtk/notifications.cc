#include "platform/webkitgtk/notifications.h"

#include <string>

#include "platform/permission_policy.h"
#include "platform/webkitgtk/backend_watcher.h"
#include "platform/webkitgtk/gtk_host.h"

namespace tidora::shell::platform {

namespace {

// Only notification requests are decided here; every other kind keeps WebKit's refusal.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  const auto* state = static_cast<WindowState*>(data);
  const char* page = webkit_web_view_get_uri(view);
  if (grants_notifications(state->spec.app_window, page ? page : "", state->host->definition().origin)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  GApplication* app = G_APPLICATION(state->host->application());
  // Without a session bus there is no desktop to tell; the page's notification then shows nowhere.
  if (g_application_get_dbus_connection(app)) {
    GNotification* shown = g_notification_new(title ? title : "");
    if (body && *body) g_notification_set_body(shown, body);
    // One at a time: a run's newer news replaces the older.
    g_application_send_notification(app, "tidora-run", shown);
    g_object_unref(shown);
  }
  if (BackendWatcher* watcher = state->host->watcher())
    watcher->notification_shown(title ? title : "", body ? body : "");
  return TRUE;
}

}  // namespace

void handle_notifications(WindowState* state) {
  g_signal_connect(state->view, "permission-request", G_CALLBACK(&on_permission_request), state);
  if (state->spec.app_window) {
    g_signal_connect(state->view, "show-notification", G_CALLBACK(&on_show_notification), state);
  }
}

}  // namespace tidora::shell::platform

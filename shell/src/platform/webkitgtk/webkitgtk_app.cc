// The GTK 3 + WebKitGTK backend's entry: a unique GtkApplication (a second start of the app raises
// this one's app window and ends) with the keyboard habits of a menu (Ctrl+Q quits, Ctrl+W closes a
// window, F11 toggles full screen), SIGTERM, SIGINT and SIGHUP closing the app window as its close
// button would but without a question, and the run ending when the app window has closed. The host is gtk_host.h;
// windows, the bridge, the scheme and downloads have files of their own.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include "platform/app_definition.h"
#include "platform/webkitgtk/backend_watcher.h"
#include "platform/webkitgtk/gtk_host.h"

namespace tidora::shell::platform {

namespace {

// The first activate starts the app; every later one comes from a second start (or a click on one
// of the app's notifications) and brings the app window to the front.
void on_activate(GtkApplication*, gpointer data) {
  static bool started = false;
  auto* host = static_cast<GtkHost*>(data);
  if (!started) {
    started = true;
    host->start();
    return;
  }
  if (const WindowState* app = host->window_for(host->definition().app_window.label)) {
    gtk_window_present(app->window);
    if (host->watcher()) host->watcher()->raised();
  }
}

void add_accelerators(GtkHost& host) {
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  // Quitting closes the app window as its close button would, so the service is stopped.
  g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                     auto* host = static_cast<GtkHost*>(data);
                     host->request_close(host->definition().app_window.label);
                   }),
                   &host);
  g_action_map_add_action(G_ACTION_MAP(host.application()), G_ACTION(quit));
  g_object_unref(quit);
  const char* quit_keys[] = {"<Control>q", nullptr};
  const char* close_keys[] = {"<Control>w", nullptr};
  const char* full_keys[] = {"F11", nullptr};
  gtk_application_set_accels_for_action(host.application(), "app.quit", quit_keys);
  gtk_application_set_accels_for_action(host.application(), "win.close", close_keys);
  gtk_application_set_accels_for_action(host.application(), "win.fullscreen", full_keys);
}

gboolean on_terminate_signal(gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  host->note_end_requested();
  if (host->window_exists(host->definition().app_window.label)) {
    host->request_close(host->definition().app_window.label);
  } else {
    g_application_quit(G_APPLICATION(host->application()));
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

RunOutcome run_app(const AppDefinition& definition, const AppHooks& hooks) {
  // Before the toolkit starts: the window class then matches the desktop entry io.tidora.desktop.
  g_set_prgname(definition.application_id.c_str());
  g_set_application_name(definition.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return {RunOutcome::Kind::build_failed, "cannot open the display"};
  }

  GtkHost host(definition, hooks, backend_watcher());
  // Unique on the session bus: a second start only activates the first copy and ends, so two copies
  // never share the service's port. Without a session bus each start runs on its own.
  GtkApplication* app = gtk_application_new(definition.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  host.set_application(app);
  add_accelerators(host);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &host);
  if (definition.background && g_application_register(G_APPLICATION(app), nullptr, nullptr) &&
      g_application_get_is_remote(G_APPLICATION(app))) {
    g_object_unref(app);
    return {};
  }
  g_unix_signal_add(SIGTERM, on_terminate_signal, &host);
  g_unix_signal_add(SIGINT, on_terminate_signal, &host);
  g_unix_signal_add(SIGHUP, on_terminate_signal, &host);

  g_application_run(G_APPLICATION(app), 0, nullptr);
  host.keep_awake(false, "");

  host.finish_workers();
  host.destroy_remaining_windows();
  RunOutcome outcome;
  if (host.build_failed()) outcome = {RunOutcome::Kind::build_failed, host.setup_error()};
  if (host.setup_failed()) outcome = {RunOutcome::Kind::setup_failed, host.setup_error()};
  // Whatever the state store owns (the service's child) is stopped before the process ends.
  host.state().clear();
  g_object_unref(app);
  return outcome;
}

}  // namespace tidora::shell::platform

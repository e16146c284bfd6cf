#include "platform/webkitgtk/windows.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/navigation_policy.h"
#include "platform/permission_policy.h"
#include "platform/webkitgtk/backend_watcher.h"
#include "platform/webkitgtk/bridge.h"
#include "platform/webkitgtk/bundle_scheme.h"
#include "platform/webkitgtk/close_question.h"
#include "platform/webkitgtk/downloads.h"
#include "platform/webkitgtk/file_chooser.h"
#include "platform/webkitgtk/gtk_host.h"
#include "platform/webkitgtk/notifications.h"

namespace tidora::shell::platform {

namespace {

void open_in_browser(GtkWindow* parent, const std::string& address) {
  // Failures (no browser on this machine) are the person's desktop's to report; the app stays put.
  gtk_show_uri_on_window(parent, address.c_str(), GDK_CURRENT_TIME, nullptr);
}

// Returning FALSE leaves a decision, such as one about a response, to WebKit's default handling.
// Returning TRUE claims it, so each path that does so must first call use, ignore or download on
// the decision.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;

  if (state->spec.app_window) {
    // A request for a new window counts as the person's own act; within the same view only a
    // clicked link does, so redirects, script navigation and form submissions do not.
    const bool by_person =
        new_window || webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    auto verdict = app_window_navigation(address, state->host->definition().origin, by_person);
    // Only allow is cleared. A verdict with open_in_browser set still reaches the last branch, so
    // a link meant for a new window can open in the browser instead.
    if (new_window) verdict.allow = false;  // the app never opens windows of its own from a page
    if (verdict.allow && verdict.download) {
      // The load becomes a download, which then goes through the save dialog that context_for set
      // up on the app's web context.
      webkit_policy_decision_download(decision);
    } else if (verdict.allow) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
      if (verdict.open_in_browser) open_in_browser(state->window, address);
    }
    return TRUE;
  }
  // Without a handler each address is allowed. The handler is asked about new-window requests too,
  // but its answer cannot make one open.
  const bool allow = !state->spec.navigation || state->spec.navigation(address);
  if (allow && !new_window) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The app's page lost its web process (a crash, often in the graphics stack, or its memory limit):
// the window would show the last frame of a page that no longer runs, so it is loaded again, and the
// page then finds an interrupted run in the service's ledger as after a restart. At most three
// reloads a minute, so a page that crashes at once does not spin.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  // This end was requested through WebKit's own API, so loading the page again would undo it.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* state = static_cast<WindowState*>(data);
  const char* what = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  const gint64 now = g_get_monotonic_time();
  // The minute runs from the first reload of a batch, on a clock that changes to the system time
  // do not move. With reloads at 0, 10 and 20 s, a crash at 50 s is refused, while one at 61 s
  // starts a new batch and is reload 1 of 3.
  if (state->page_reloads == 0 || now - state->first_reload_us > 60 * G_USEC_PER_SEC) {
    state->page_reloads = 0;
    state->first_reload_us = now;
  }
  if (state->page_reloads >= 3) {
    std::fprintf(stderr, "Tidora: the page's web process %s again; not loading it a fourth time this minute\n", what);
    return;
  }
  state->page_reloads += 1;
  std::fprintf(stderr, "Tidora: the page's web process %s; loading the page again (%d of 3)\n", what,
               state->page_reloads);
  webkit_web_view_load_uri(view, state->spec.url.c_str());
}

// window.open from the app's page: never a new view; a web address the person asked for goes to
// their browser.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto verdict = app_window_navigation(uri ? uri : "", state->host->definition().origin,
                                             webkit_navigation_action_is_user_gesture(action));
  if (verdict.open_in_browser) open_in_browser(state->window, uri);
  // A null result tells WebKit that no view was made, so window.open gives the page nothing to
  // use.
  return nullptr;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  GtkHost* host = state->host;
  // A live run is stopped cleanly first, if the person agrees; the close comes back here after.
  if (state->spec.app_window && hold_app_window_close(state)) return TRUE;
  if (host->hooks().window_events) {
    host->hooks().window_events(*host, WindowEvent{state->label, WindowEventKind::close_requested});
  }
  return FALSE;  // the close goes ahead
}

// The app window's title is its page's (a run shows its progress there), or the window's own
// while the page has none.
void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(state->window, title && *title ? title : state->spec.title.c_str());
}

// The order matters: the host forgets the state before the hook hears of the end, and the state is
// freed only after its label has gone into the event. Nothing may use the state after this
// handler.
void on_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  GtkHost* host = state->host;
  host->forget_window(state);
  if (host->hooks().window_events) {
    host->hooks().window_events(*host, WindowEvent{state->label, WindowEventKind::destroyed});
  }
  // Copied out first, because the spec goes away with the state on the next line.
  const bool app_window = state->spec.app_window;
  delete state;
  if (app_window) g_application_quit(G_APPLICATION(host->application()));
}

// The actions live on the window, not the application, so each window has its own pair acting on
// its own state. GTK addresses them with the "win." prefix.
void add_window_actions(WindowState* state) {
  static const GActionEntry kEntries[] = {
      {"close",
       +[](GSimpleAction*, GVariant*, gpointer data) {
         auto* state = static_cast<WindowState*>(data);
         state->host->request_close(state->label);
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"fullscreen",
       +[](GSimpleAction*, GVariant*, gpointer data) {
         auto* state = static_cast<WindowState*>(data);
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(state->window));
         // Asks the GDK window instead of keeping a flag, so a change made by the window manager
         // is seen too. Before the window is realized there is no GDK window, and the action then
         // asks for full screen.
         const bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
         if (full) {
           gtk_window_unfullscreen(state->window);
         } else {
           gtk_window_fullscreen(state->window);
         }
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(state->window), kEntries, G_N_ELEMENTS(kEntries), state);
}

// The app's own page may show notifications without asking first: a run that starts with nobody at
// the window (a scheduled one, in a start with no window) has no click to ask on, and WebKit
// answers a request made without one with "default". The policy is the one a request gets.
void allow_app_notifications(WebKitWebContext* context, GtkHost& host) {
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(+[](WebKitWebContext* context, gpointer data) {
                     auto* host = static_cast<GtkHost*>(data);
                     const std::string page = host->definition().origin + "/";
                     if (!grants_notifications(true, page, host->definition().origin)) return;
                     WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(page.c_str());
                     GList* allowed = g_list_append(nullptr, origin);
                     webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
                     g_list_free(allowed);
                     webkit_security_origin_unref(origin);
                   }),
                   &host);
}

// The app window's context: its own data folders, the app's scheme and the save dialog for
// downloads. Other windows: the context of their data folder, or the default one.
WebKitWebContext* context_for(GtkHost& host, const WindowSpec& spec) {
  const AppDefinition& definition = host.definition();
  if (spec.app_window) {
    return host.contexts().for_folder(
        definition.app_data_folder, definition.app_cache_folder, [&host](WebKitWebContext* context) {
          register_bundle_scheme(context, host.definition().scheme, host.definition().serve);
          ask_where_downloads_go(context, host.watcher());
          allow_app_notifications(context, host);
        });
  }
  if (!spec.data_folder || spec.data_folder->empty()) return webkit_web_context_get_default();
  return host.contexts().for_folder(*spec.data_folder, *spec.data_folder, {});
}

GtkWindow* new_window(GtkHost& host, const WindowSpec& spec) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(host.application()));
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  // One positive minimum is enough to set the hint; the other is then passed on as it is, so 400
  // and 0 limit only the width.
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, spec.resizable);
  if (spec.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = pixbuf_from_png(spec.icon_png)) {
    gtk_window_set_icon(window, icon);
    // The window holds its own reference to the icon, so the one from pixbuf_from_png is given
    // back.
    g_object_unref(icon);
  }
  return window;
}

}  // namespace

GdkPixbuf* pixbuf_from_png(std::span<const unsigned char> png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
  // Close is called whatever the write returned, and both must succeed: data cut short can pass
  // the write and be found out only at close.
  if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the image, so a reference is taken before the loader is released; otherwise
    // the caller would get a freed object.
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

Status build_window_on_main(GtkHost& host, const WindowSpec& spec) {
  if (host.window_for(spec.label)) {
    return internal_error("a window with the label `" + spec.label + "` already exists");
  }
  WebKitWebContext* context = context_for(host, spec);
  WebKitUserContentManager* content =
      spec.app_window ? new_bridge_content_manager(host) : webkit_user_content_manager_new();
  GtkWidget* view_widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  if (spec.app_window) {
    // The app's page is flat boxes and text: WebKit's accelerated compositing keeps a backing
    // store per layer and loads a GL stack, which about doubles its web process (380 MB against
    // 190 MB for the empty Clean Up page under Xvfb) for nothing the page needs.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  BackendWatcher* watcher = host.watcher();
  if (watcher && watcher->console_to_stdout()) {
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
  }

  GtkWindow* window = new_window(host, spec);
  gtk_container_add(GTK_CONTAINER(window), view_widget);
  auto* state = new WindowState{&host, spec.label, spec, window, view};
  add_window_actions(state);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), state);
  if (spec.app_window) {
    g_signal_connect(view, "create", G_CALLBACK(&on_create), state);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), state);
    choose_files_for(view, watcher);
    g_signal_connect(view, "notify::title", G_CALLBACK(&on_title_changed), state);
  } else {
    // A sign-in page may close its own window (window.close()); the app's page may not close the app.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                       auto* state = static_cast<WindowState*>(data);
                       state->host->request_close(state->label);
                     }),
                     state);
  }
  handle_notifications(state);
  g_signal_connect(window, "delete-event", G_CALLBACK(&on_delete), state);
  g_signal_connect(window, "destroy", G_CALLBACK(&on_destroy), state);

  host.register_window(state);
  if (watcher) watcher->window_built(spec.label, window, view);
  webkit_web_view_load_uri(view, spec.url.c_str());
  if (spec.hidden) {
    // Shown whole by the first gtk_window_present (Tidora started again while it runs hidden).
    gtk_widget_show(view_widget);
    return Status::ok();
  }
  gtk_widget_show_all(GTK_WIDGET(window));
  if (spec.focused) {
    gtk_window_present(window);
    gtk_widget_grab_focus(view_widget);
  }
  return Status::ok();
}

}  // namespace tidora::shell::platform

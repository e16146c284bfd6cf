#include "platform/webkitgtk/test_hook.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tidora::shell::platform {

namespace {

Host* g_host = nullptr;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

long long clock_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

nlohmann::json describe_windows(Host& host) {
  GList* default_icons = gtk_window_get_default_icon_list();
  const bool has_default_icon = default_icons != nullptr;
  g_list_free(default_icons);
  auto list = nlohmann::json::array();
  for (const auto& label : test_hook_labels(host)) {
    GtkWindow* window = test_hook_window(host, label);
    WebKitWebView* view = test_hook_view(host, label);
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_get_position(window, &x, &y);
    const char* uri = webkit_web_view_get_uri(view);
    const char* title = gtk_window_get_title(window);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    const bool fullscreen = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
    GdkRectangle screen{};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GdkMonitor* monitor = gdk_display_get_primary_monitor(display) ? gdk_display_get_primary_monitor(display)
                                                                       : gdk_display_get_monitor(display, 0)) {
      gdk_monitor_get_geometry(monitor, &screen);
    }
    list.push_back({{"label", label},
                    {"screenWidth", screen.width},
                    {"screenHeight", screen.height},
                    {"title", title ? title : ""},
                    {"width", width},
                    {"height", height},
                    {"x", x},
                    {"y", y},
                    {"resizable", static_cast<bool>(gtk_window_get_resizable(window))},
                    {"hasIcon", gtk_window_get_icon(window) != nullptr},
                    {"hasDefaultIcon", has_default_icon},
                    {"fullscreen", fullscreen},
                    {"uri", uri ? uri : ""}});
  }
  return {{"windows", list}};
}

void answer_eval(const std::string& id, const std::string& label, const std::string& body) {
  WebKitWebView* view = test_hook_view(*g_host, label);
  if (!view) {
    say(id + " " + nlohmann::json({{"ok", false}, {"error", "no such window"}}).dump());
    return;
  }
  auto* tag = new std::string(id);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> id(static_cast<std::string*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        nlohmann::json reply;
        if (!value) {
          reply = {{"ok", false}, {"error", error ? error->message : "failed"}};
          g_clear_error(&error);
        } else {
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          reply = {{"ok", true},
                   {"value", json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json()}};
          g_free(json);
          g_object_unref(value);
        }
        say(*id + " " + reply.dump());
      },
      tag);
}

void handle_line(const std::string& line) {
  std::istringstream in(line);
  std::string id, verb;
  in >> id >> verb;
  if (verb == "windows") {
    say(id + " " + describe_windows(*g_host).dump());
  } else if (verb == "eval") {
    std::string label;
    in >> label;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    // The body is either one JSON string (any script) or the rest of the line as it stands.
    const auto quoted = nlohmann::json::parse(rest, nullptr, false);
    answer_eval(id, label, quoted.is_string() ? quoted.get<std::string>() : rest);
  } else if (verb == "resize") {
    std::string label;
    int width = 0, height = 0;
    in >> label >> width >> height;
    if (GtkWindow* window = test_hook_window(*g_host, label)) gtk_window_resize(window, width, height);
    say(id + " {}");
  } else if (verb == "close") {
    std::string label;
    in >> label;
    g_host->request_close(label);
    say(id + " {}");
  } else if (verb == "action") {
    // Activates a window action (close, fullscreen) or an application action (quit), as its key would.
    std::string label, action;
    in >> label >> action;
    GtkWindow* window = test_hook_window(*g_host, label);
    if (window && action.starts_with("win.")) {
      g_action_group_activate_action(G_ACTION_GROUP(window), action.substr(4).c_str(), nullptr);
    } else if (action.starts_with("app.")) {
      g_action_group_activate_action(G_ACTION_GROUP(g_application_get_default()),
                                     action.substr(4).c_str(), nullptr);
    }
    say(id + " {}");
  } else {
    say(id + " " + nlohmann::json({{"error", "unknown request"}}).dump());
  }
}

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (!(condition & G_IO_IN)) return G_SOURCE_REMOVE;  // the writer went away with nothing left
  // Every whole line now buffered: a writer that sends lines and closes at once gives one wake-up.
  do {
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && text) {
      std::string line(text, length);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (!line.empty()) handle_line(line);
    }
    g_free(text);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) return G_SOURCE_REMOVE;
  } while (g_io_channel_get_buffer_condition(channel) & G_IO_IN);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void test_hook_start(Host& host) {
  g_host = &host;
  say("built " + std::to_string(clock_ms(CLOCK_REALTIME)));
  host.listen("tidora://auth-complete", [](const nlohmann::json& payload) {
    say("event tidora://auth-complete " + payload.dump());
  });
  GIOChannel* channel = g_io_channel_unix_new(0);
  g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
  g_io_channel_unref(channel);
}

void test_hook_window_built(Host&, const std::string& label, GtkWindow* window) {
  static bool first = true;
  if (first) {
    first = false;
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t*, gpointer) {
                       say("shown " + std::to_string(clock_ms(CLOCK_MONOTONIC)) + " " + std::to_string(clock_ms(CLOCK_REALTIME)));
                       g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                                            nullptr, GINT_TO_POINTER(1));
                       return FALSE;
                     }), GINT_TO_POINTER(1));
  }
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
  auto* tag = new std::string(label);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                          if (event != WEBKIT_LOAD_FINISHED) return;
                          const char* uri = webkit_web_view_get_uri(view);
                          say("loaded " + *static_cast<std::string*>(data) + " " + (uri ? uri : ""));
                        }), tag, +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
                        static_cast<GConnectFlags>(0));
}

void test_hook_setup_done() { say("setup-done " + std::to_string(clock_ms(CLOCK_REALTIME))); }

bool test_hook_console() { return std::getenv("TIDORA_TEST_CONSOLE") != nullptr; }

}  // namespace tidora::shell::platform

// The test build's watcher (backend_watcher.h): a line protocol on standard input and output
// through which GUI tests and the start-up benchmark drive tidora_test_shell: list windows, run
// script in a window's page, resize or close a window, answer the next save dialog, and see the
// shell's events. Never linked into the release `tidora`. Main thread only.
//
// Requests: "ID windows"; "ID eval LABEL BODY" (BODY an async function body, written as one JSON
// string or as the plain rest of the line); "ID resize LABEL W H"; "ID close LABEL";
// "ID action LABEL win.close|win.fullscreen|app.quit" (what Ctrl+W, F11 and Ctrl+Q do);
// "ID save-as PATH" (the next save dialog is answered with PATH; without PATH it is cancelled);
// "ID choose-files PATHS" (the next file chooser is answered with the tab-separated PATHS; without
// any it is cancelled; unasked, the real dialog opens);
// "ID answer confirm|cancel" (the open question before closing, answered with that button).
// Answers: "ID JSON". Unasked lines: "built REALTIME_MS" (the app window exists),
// "shown MONOTONIC_MS REALTIME_MS" (the app window's first frame), "setup-done REALTIME_MS",
// "loaded LABEL URI" (then "loaded-at REALTIME_MS"), "event tidora://auth-complete PAYLOAD", "save-dialog
// SUGGESTED_JSON", "downloaded PATH", "download-failed MESSAGE", "raised" (a second start brought the app window up),
// "notified {title, body}", "question QUESTION_JSON", "close-step OUTCOME_JSON" and "file-chooser PLAN_JSON".
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/webkitgtk/backend_watcher.h"
#include "platform/webkitgtk/gtk_host.h"

namespace tidora::shell::platform {

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

long long clock_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

nlohmann::json describe_windows(GtkHost& host) {
  GList* default_icons = gtk_window_get_default_icon_list();
  const bool has_default_icon = default_icons != nullptr;
  g_list_free(default_icons);
  auto list = nlohmann::json::array();
  for (const auto& label : host.open_window_labels()) {
    const WindowState* state = host.window_for(label);
    GtkWindow* window = state->window;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_get_position(window, &x, &y);
    const char* uri = webkit_web_view_get_uri(state->view);
    const char* title = gtk_window_get_title(window);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    const bool fullscreen = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
    GdkRectangle screen{};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_geometry(monitor, &screen);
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
                    {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)))},
                    {"uri", uri ? uri : ""}});
  }
  return {{"windows", list}};
}

void answer_eval(GtkHost& host, const std::string& id, const std::string& label, const std::string& body) {
  const WindowState* state = host.window_for(label);
  if (!state) {
    say(id + " " + nlohmann::json({{"ok", false}, {"error", "no such window"}}).dump());
    return;
  }
  auto* tag = new std::string(id);
  webkit_web_view_call_async_javascript_function(
      state->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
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
          reply = {{"ok", true}, {"value", json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json()}};
          g_free(json);
          g_object_unref(value);
        }
        say(*id + " " + reply.dump());
      },
      tag);
}

class TestHook final : public BackendWatcher {
 public:
  void started(GtkHost& host) override {
    host_ = &host;
    say("built " + std::to_string(clock_ms(CLOCK_REALTIME)));
    host.listen("tidora://auth-complete",
                [](const nlohmann::json& payload) { say("event tidora://auth-complete " + payload.dump()); });
    GIOChannel* channel = g_io_channel_unix_new(0);
    g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_input, this);
    g_io_channel_unref(channel);
  }

  void window_built(const std::string& label, GtkWindow* window, WebKitWebView* view) override {
    if (first_window_) {
      first_window_ = false;
      g_signal_connect(
          window, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t*, gpointer) {
            say("shown " + std::to_string(clock_ms(CLOCK_MONOTONIC)) + " " + std::to_string(clock_ms(CLOCK_REALTIME)));
            g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                 GINT_TO_POINTER(1));
            return FALSE;
          }),
          GINT_TO_POINTER(1));
    }
    auto* tag = new std::string(label);
    g_signal_connect_data(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
          if (event != WEBKIT_LOAD_FINISHED) return;
          const char* uri = webkit_web_view_get_uri(view);
          say("loaded " + *static_cast<std::string*>(data) + " " + (uri ? uri : ""));
          say("loaded-at " + std::to_string(clock_ms(CLOCK_REALTIME)));
        }),
        tag, +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, static_cast<GConnectFlags>(0));
  }

  void setup_done() override { say("setup-done " + std::to_string(clock_ms(CLOCK_REALTIME))); }

  bool console_to_stdout() override { return std::getenv("TIDORA_TEST_CONSOLE") != nullptr; }

  std::optional<std::string> download_destination(const std::string& suggested) override {
    say("save-dialog " + nlohmann::json(suggested).dump());
    if (save_answers_.empty()) return std::string();  // no answer given: as if cancelled
    std::string answer = save_answers_.front();
    save_answers_.pop_front();
    return answer;
  }

  void download_ended(const std::string& destination, const std::string& message) override {
    say(message.empty() ? "downloaded " + destination : "download-failed " + message);
  }

  std::optional<std::vector<std::string>> file_choice(const FileChoice& choice) override {
    say("file-chooser " + nlohmann::json({{"title", choice.title},
                                          {"folder", choice.folder},
                                          {"filter", choice.filter_name},
                                          {"patterns", choice.patterns},
                                          {"multiple", choice.multiple}})
                              .dump());
    if (file_answers_.empty()) return std::nullopt;  // no answer given: the real dialog opens
    auto answer = file_answers_.front();
    file_answers_.pop_front();
    return answer;
  }

  void raised() override { say("raised"); }

  void notification_shown(const std::string& title, const std::string& body) override {
    say("notified " + nlohmann::json({{"title", title}, {"body", body}}).dump());
  }

  void close_question_shown(GtkDialog* dialog, const std::string& question) override {
    question_ = dialog;
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&question_));
    say("question " + nlohmann::json(question).dump());
  }

  void close_page_step_ended(const std::string& outcome) override {
    say("close-step " + nlohmann::json(outcome).dump());
  }

 private:
  void handle_line(const std::string& line) {
    std::istringstream in(line);
    std::string id, verb;
    in >> id >> verb;
    if (verb == "windows") {
      say(id + " " + describe_windows(*host_).dump());
    } else if (verb == "eval") {
      std::string label;
      in >> label;
      std::string rest;
      std::getline(in, rest);
      if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
      // The body is either one JSON string (any script) or the rest of the line as it stands.
      const auto quoted = nlohmann::json::parse(rest, nullptr, false);
      answer_eval(*host_, id, label, quoted.is_string() ? quoted.get<std::string>() : rest);
    } else if (verb == "resize") {
      std::string label;
      int width = 0, height = 0;
      in >> label >> width >> height;
      if (const WindowState* state = host_->window_for(label)) {
        gtk_window_resize(state->window, width, height);
      }
      say(id + " {}");
    } else if (verb == "close") {
      std::string label;
      in >> label;
      host_->request_close(label);
      say(id + " {}");
    } else if (verb == "action") {
      // Activates a window action (close, fullscreen) or an application action (quit), as its key would.
      std::string label, action;
      in >> label >> action;
      const WindowState* state = host_->window_for(label);
      if (state && action.starts_with("win.")) {
        g_action_group_activate_action(G_ACTION_GROUP(state->window), action.substr(4).c_str(), nullptr);
      } else if (action.starts_with("app.")) {
        g_action_group_activate_action(G_ACTION_GROUP(host_->application()), action.substr(4).c_str(), nullptr);
      }
      say(id + " {}");
    } else if (verb == "choose-files") {
      // The next file chooser is answered with these paths (tab-separated; none: cancelled).
      std::string rest;
      std::getline(in, rest);
      if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
      std::vector<std::string> paths;
      for (size_t at = 0; !rest.empty() && at <= rest.size();) {
        const size_t tab = rest.find('\t', at);
        paths.push_back(rest.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      file_answers_.push_back(paths);
      say(id + " {}");
    } else if (verb == "answer") {
      std::string button;
      in >> button;
      if (!question_) {
        say(id + " " + nlohmann::json({{"error", "no question is open"}}).dump());
        return;
      }
      gtk_dialog_response(question_, button == "confirm" ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
      say(id + " {}");
    } else if (verb == "save-as") {
      std::string path;
      std::getline(in, path);
      if (!path.empty() && path.front() == ' ') path.erase(0, 1);
      save_answers_.push_back(path);
      say(id + " {}");
    } else {
      say(id + " " + nlohmann::json({{"error", "unknown request"}}).dump());
    }
  }

  static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
    auto* hook = static_cast<TestHook*>(data);
    if (!(condition & G_IO_IN)) return G_SOURCE_REMOVE;  // the writer went away with nothing left
    // Every whole line now buffered: a writer that sends lines and closes at once gives one wake-up.
    do {
      gchar* text = nullptr;
      gsize length = 0;
      const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
      if (status == G_IO_STATUS_NORMAL && text) {
        std::string line(text, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) hook->handle_line(line);
      }
      g_free(text);
      if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) return G_SOURCE_REMOVE;
    } while (g_io_channel_get_buffer_condition(channel) & G_IO_IN);
    return G_SOURCE_CONTINUE;
  }

  GtkHost* host_ = nullptr;
  GtkDialog* question_ = nullptr;  // weak: cleared when the dialog goes
  bool first_window_ = true;
  std::deque<std::string> save_answers_;
  std::deque<std::vector<std::string>> file_answers_;
};

}  // namespace

BackendWatcher* backend_watcher() {
  static TestHook hook;
  return &hook;
}

}  // namespace tidora::shell::platform

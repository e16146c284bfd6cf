// GtkHost: the GTK backend's webview host. It keeps the open windows by label, runs work on the
// main thread in the order asked (GTK is main-thread only; the Host methods marshal to it), owns
// the worker threads and the web contexts, and runs the setup hook once the app window has drawn.
// The windows themselves are built in windows.cc, the bridge in bridge.cc.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/app_definition.h"
#include "platform/host.h"
#include "platform/webkitgtk/web_contexts.h"

namespace tidora::shell::platform {

class BackendWatcher;
class GtkHost;

// What a window keeps beside its widgets; owned by the window (freed on destroy).
struct WindowState {
  GtkHost* host;
  std::string label;
  WindowSpec spec;
  GtkWindow* window;
  WebKitWebView* view;
  // Reloads of the app's page after its web process ended, within the minute that began at the first.
  int page_reloads = 0;
  gint64 first_reload_us = 0;
  // The app window's close: held while its question is open or its page step runs; confirmed once
  // the close may go ahead.
  bool close_held = false;
  bool close_confirmed = false;
};

class GtkHost final : public Host {
 public:
  GtkHost(const AppDefinition& definition, const AppHooks& hooks, BackendWatcher* watcher);

  GtkApplication* application() const { return app_; }
  void set_application(GtkApplication* app) { app_ = app; }
  const AppDefinition& definition() const { return definition_; }
  const AppHooks& hooks() const { return hooks_; }
  BackendWatcher* watcher() const { return watcher_; }
  WebContexts& contexts() { return contexts_; }
  const std::string& setup_error() const { return setup_error_; }
  bool setup_failed() const { return setup_failed_; }
  bool build_failed() const { return build_failed_; }

  bool window_exists(const std::string& label) override;
  bool window_shown(const std::string& label) override;
  void request_close(const std::string& label) override;
  Status build_window(const WindowSpec& spec) override;
  void emit(const std::string& event, const nlohmann::json& payload) override;
  void run_async(std::function<void()> work) override;
  void wait_off_main(std::function<void()> work) override;
  void keep_awake(bool on, const std::string& reason) override;

  // The system asked the app to end (a terminate signal): a close then asks no question.
  void note_end_requested() { end_requested_ = true; }
  bool end_requested() const { return end_requested_; }

  // Runs TASK on the main thread, in the order asked; at once when already there.
  void on_main(std::function<void()> task);

  // Creates the app window and runs the setup hook once it has drawn; called once from "activate".
  void start();
  // After the loop: lets waiting workers give up and waits for every worker to finish, so none
  // outlives the host it talks to.
  void finish_workers();
  // Destroys the windows still open (sign-in windows outliving the app window) while the host
  // their handlers point to still exists.
  void destroy_remaining_windows();

  // The open windows, main thread only: registered by windows.cc once built, forgotten on destroy
  // (only while STATE is still the window under its label: closing is asynchronous, and a window
  // that replaced it must stay).
  void register_window(WindowState* state);
  void forget_window(WindowState* state);
  WindowState* window_for(const std::string& label) const;
  std::vector<std::string> open_window_labels() const;

 private:
  static gboolean drain_queue(gpointer data);
  static gboolean run_setup_once(gpointer data);

  const AppDefinition& definition_;
  const AppHooks& hooks_;
  BackendWatcher* const watcher_;
  const std::thread::id main_thread_;
  GtkApplication* app_ = nullptr;
  WebContexts contexts_;
  std::unordered_map<std::string, WindowState*> windows_;  // main thread only
  std::mutex labels_mutex_;
  std::set<std::string> open_labels_;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool setup_failed_ = false;
  bool build_failed_ = false;
  bool setup_ran_ = false;
  std::atomic<bool> closing_{false};
  std::mutex workers_mutex_;
  std::vector<std::thread> workers_;
  guint inhibit_cookie_ = 0;  // main thread only; 0 while the machine may suspend
  bool end_requested_ = false;
  GtkWidget* setup_window_ = nullptr;
  gulong setup_draw_handler_ = 0;
  std::string setup_error_;
};

}  // namespace tidora::shell::platform

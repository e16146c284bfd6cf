#include "platform/webkitgtk/gtk_host.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "platform/webkitgtk/backend_watcher.h"
#include "platform/webkitgtk/windows.h"

namespace tidora::shell::platform {

namespace {

// The setup hook runs once the app window has drawn its first frame; this timer covers a window
// that is never drawn (not mapped).
constexpr guint kSetupFallbackMs = 1000;

}  // namespace

GtkHost::GtkHost(const AppDefinition& definition, const AppHooks& hooks, BackendWatcher* watcher)
    : definition_(definition), hooks_(hooks), watcher_(watcher), main_thread_(std::this_thread::get_id()) {}

bool GtkHost::window_exists(const std::string& label) {
  std::lock_guard lock(labels_mutex_);
  return open_labels_.count(label) > 0;
}

bool GtkHost::window_shown(const std::string& label) {
  const WindowState* state = window_for(label);
  return state != nullptr && gtk_widget_get_visible(GTK_WIDGET(state->window));
}

void GtkHost::request_close(const std::string& label) {
  {
    std::lock_guard lock(labels_mutex_);
    if (open_labels_.erase(label) == 0) return;
  }
  on_main([this, label] {
    const auto at = windows_.find(label);
    if (at == windows_.end()) return;
    GtkWindow* window = at->second->window;
    windows_.erase(at);  // the label is free for a replacing window at once
    // A window never shown (the app window of a start with no window) gets its close request only
    // once it has a window on the display; realizing it makes one without showing anything.
    if (!gtk_widget_get_realized(GTK_WIDGET(window))) gtk_widget_realize(GTK_WIDGET(window));
    gtk_window_close(window);
  });
}

Status GtkHost::build_window(const WindowSpec& spec) {
  if (std::this_thread::get_id() == main_thread_) return build_window_on_main(*this, spec);
  auto done = std::make_shared<std::promise<Status>>();
  auto result = done->get_future();
  on_main([this, spec, done] { done->set_value(build_window_on_main(*this, spec)); });
  // The main loop may end before it gets to the request; the worker must not wait for ever.
  while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (closing_) return internal_error("the application is closing");
  }
  return result.get();
}

void GtkHost::emit(const std::string& event, const nlohmann::json& payload) {
  on_main([this, event, payload] { deliver(event, payload); });
}

void GtkHost::run_async(std::function<void()> work) {
  std::lock_guard lock(workers_mutex_);
  workers_.emplace_back(std::move(work));
}

void GtkHost::wait_off_main(std::function<void()> work) {
  GMainContext* context = g_main_context_default();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
    g_main_context_wakeup(context);  // also ends an iteration that has not begun to wait yet
  });
  while (!done) g_main_context_iteration(context, TRUE);
  worker.join();
}

void GtkHost::keep_awake(bool on, const std::string& reason) {
  on_main([this, on, reason] {
    if (on && inhibit_cookie_ == 0) {
      // Through the desktop's session manager (or the portal in a sandbox): the desktop lists the
      // reason, and the request ends with the process even if it dies mid-run.
      const WindowState* app = window_for(definition_.app_window.label);
      inhibit_cookie_ =
          gtk_application_inhibit(app_, app ? app->window : nullptr, GTK_APPLICATION_INHIBIT_SUSPEND, reason.c_str());
    } else if (!on && inhibit_cookie_ != 0) {
      gtk_application_uninhibit(app_, inhibit_cookie_);
      inhibit_cookie_ = 0;
    }
  });
}

void GtkHost::on_main(std::function<void()> task) {
  if (std::this_thread::get_id() == main_thread_) {
    task();
    return;
  }
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  g_main_context_invoke(nullptr, &GtkHost::drain_queue, this);
}

gboolean GtkHost::drain_queue(gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  std::function<void()> task;
  {
    std::lock_guard lock(host->queue_mutex_);
    if (host->queue_.empty()) return G_SOURCE_REMOVE;
    task = std::move(host->queue_.front());
    host->queue_.pop_front();
  }
  task();
  return G_SOURCE_REMOVE;
}

void GtkHost::start() {
  // The app's icon for every window, sign-in windows included.
  if (GdkPixbuf* icon = pixbuf_from_png(definition_.app_window.icon_png)) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  const Status built = build_window_on_main(*this, definition_.app_window);
  if (!built.is_ok()) {
    build_failed_ = true;
    setup_error_ = built.message();
    g_application_quit(G_APPLICATION(app_));
    return;
  }
  if (watcher_) watcher_->started(*this);
  // The setup hook runs on the loop (the launch; a port clean-up, when one is needed, turns the loop
  // while it waits). It runs once the app window has drawn its first frame, so the window appears at
  // once while its web process starts.
  GtkWidget* window = GTK_WIDGET(windows_.at(definition_.app_window.label)->window);
  setup_draw_handler_ = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
                                                 g_idle_add(&GtkHost::run_setup_once, data);
                                                 return FALSE;
                                               }),
                                               this);
  setup_window_ = window;
  g_timeout_add(kSetupFallbackMs, &GtkHost::run_setup_once, this);
}

gboolean GtkHost::run_setup_once(gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  if (host->setup_ran_) return G_SOURCE_REMOVE;
  host->setup_ran_ = true;
  // A window closed before its first frame leaves nothing to set up: the application is ending.
  if (!host->windows_.count(host->definition_.app_window.label)) return G_SOURCE_REMOVE;
  g_signal_handler_disconnect(host->setup_window_, host->setup_draw_handler_);
  const Status ready = host->hooks_.setup ? host->hooks_.setup(*host) : Status::ok();
  if (!ready.is_ok()) {
    host->setup_failed_ = true;
    host->setup_error_ = ready.message();
    g_application_quit(G_APPLICATION(host->app_));
  } else if (host->watcher_) {
    host->watcher_->setup_done();
  }
  return G_SOURCE_REMOVE;
}

void GtkHost::finish_workers() {
  closing_ = true;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(workers_mutex_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
}

void GtkHost::destroy_remaining_windows() {
  std::vector<GtkWindow*> open;
  for (const auto& [label, state] : windows_) open.push_back(state->window);
  for (GtkWindow* window : open) gtk_widget_destroy(GTK_WIDGET(window));
}

void GtkHost::register_window(WindowState* state) {
  windows_[state->label] = state;
  std::lock_guard lock(labels_mutex_);
  open_labels_.insert(state->label);
}

void GtkHost::forget_window(WindowState* state) {
  const auto at = windows_.find(state->label);
  if (at == windows_.end() || at->second != state) return;
  windows_.erase(at);
  std::lock_guard lock(labels_mutex_);
  open_labels_.erase(state->label);
}

WindowState* GtkHost::window_for(const std::string& label) const {
  const auto at = windows_.find(label);
  return at == windows_.end() ? nullptr : at->second;
}

std::vector<std::string> GtkHost::open_window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, state] : windows_) labels.push_back(label);
  return labels;
}

}  // namespace tidora::shell::platform

// The small webview-host interface the shell is written against: an application with an event
// loop on the main thread, windows with webviews found by label, a navigation handler per window,
// a command bridge for the app's own pages, application-wide events, a state store and worker
// threads. One backend implements it per platform (platform/webkitgtk/ on Linux); tests give a fake.
//
// Threads: every method may be called from any thread unless it says otherwise. Window work is
// carried out on the main thread in the order it was asked for.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/state_store.h"
#include "tidora/status.h"

namespace tidora::shell::platform {

// Called on the main thread with each address a window's webview is about to navigate to (the
// first load and every redirect hop included), in the web engine's normalised form. True allows it.
using NavigationHandler = std::function<bool(const std::string& address)>;

struct WindowSpec {
  std::string label;
  std::string url;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool centered = true;
  bool focused = true;
  // Built but not shown: the app window of a start with no window, shown when Tidora is started again.
  bool hidden = false;
  // The app's own window: served the UI bundle, given the command bridge, kept on the app's origin
  // (links elsewhere open in the person's browser). Other windows show the web as it is.
  bool app_window = false;
  // Where the webview keeps cookies and site data; one web context per folder, kept for the run.
  std::optional<std::filesystem::path> data_folder;
  NavigationHandler navigation;  // unset: every navigation is allowed
  std::span<const unsigned char> icon_png;
};

enum class WindowEventKind { close_requested, destroyed };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
};

// A reply to a command: a JSON value on success (null unless the command answers one), or one
// message string.
struct CommandReply {
  static CommandReply success() { return CommandReply{}; }
  static CommandReply of(nlohmann::json value) { return CommandReply{std::nullopt, std::move(value)}; }
  static CommandReply failure(std::string message) { return CommandReply{std::move(message), nullptr}; }
  std::optional<std::string> error;
  nlohmann::json value;  // null by default
};

// One call from a page through the bridge. `respond` may be called once, from any thread.
struct CommandInvocation {
  std::string name;
  nlohmann::json args;
  std::function<void(CommandReply)> respond;
};

class Host {
 public:
  virtual ~Host() = default;

  // Whether a window with LABEL is open (not yet asked to close).
  virtual bool window_exists(const std::string& label) = 0;
  // Whether the window with LABEL is on screen: false for one built hidden and not shown since.
  virtual bool window_shown(const std::string& label) { return window_exists(label); }
  // Asks the window with LABEL to close, as its close button would; returns at once. The label is
  // free for a new window from then on. Unknown labels are ignored.
  virtual void request_close(const std::string& label) = 0;
  // Builds and shows a window; waits for the main thread when called from elsewhere (never call it
  // from the main thread while that thread waits for this one). Fails with the host's description
  // when the label is taken or the window cannot be made.
  virtual Status build_window(const WindowSpec& spec) = 0;
  // Sends an application-wide event with a JSON payload to every listener of EVENT, on the main
  // thread. The UI's pages get no event permission, so listeners are the shell's own.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;

  using EventListener = std::function<void(const nlohmann::json& payload)>;
  // Adds a listener for EVENT; it stays for the run.
  void listen(const std::string& event, EventListener listener) {
    std::lock_guard lock(listeners_mutex_);
    listeners_[event].push_back(std::move(listener));
  }
  // Runs WORK on a worker thread.
  virtual void run_async(std::function<void()> work) = 0;
  // Runs WORK on a worker thread and returns once it ended; the main loop keeps turning meanwhile
  // (windows draw, the page loads), so a slow step of the start need not freeze the window. Called
  // on the main thread only. A host without an event loop runs it in place.
  virtual void wait_off_main(std::function<void()> work) { work(); }
  // While ON, asks the system not to suspend for as long as the app window is open (REASON is what
  // the desktop shows beside the app); off lets it suspend again. Asking twice for the same changes
  // nothing; the request ends with the process in any case.
  virtual void keep_awake(bool on, const std::string& reason) = 0;

  StateStore& state() { return state_; }

 protected:
  // Calls every listener of EVENT; backends call it from emit, on the main thread.
  void deliver(const std::string& event, const nlohmann::json& payload) {
    std::vector<EventListener> listeners;
    {
      std::lock_guard lock(listeners_mutex_);
      if (const auto at = listeners_.find(event); at != listeners_.end()) listeners = at->second;
    }
    for (const auto& listener : listeners) listener(payload);
  }

 private:
  StateStore state_;
  std::mutex listeners_mutex_;
  std::map<std::string, std::vector<EventListener>> listeners_;
};

// The question asked before the app window closes while its page has work that must stop first.
// Confirming runs PAGE_STEP (an async function body) in the app's page, waits for it at most
// PAGE_STEP_LIMIT_MS, then closes; cancelling keeps the window open.
struct ClosePrompt {
  std::string question;
  std::string detail;
  std::string confirm;
  std::string cancel;
  std::string page_step;
  int page_step_limit_ms = 0;
};

// What the shell plugs into the application.
struct AppHooks {
  // Runs once on the main thread after the windows created at start exist; an error ends the run.
  std::function<Status(Host&)> setup;
  // Every window event of every window, on the main thread; it cannot cancel a close.
  std::function<void(Host&, const WindowEvent&)> window_events;
  // Asked on the main thread when the app window is about to close, before its close request is
  // delivered: nothing lets it close at once, a prompt asks the person first. When the system asks
  // the app to end (a terminate signal) the prompt's page step runs without the question.
  std::function<std::optional<ClosePrompt>(Host&)> app_close_prompt;
  // Each bridge call, on the main thread. Returns false for a command the shell does not register;
  // the bridge then answers with its own not-found refusal.
  std::function<bool(Host&, CommandInvocation&)> command;
};

}  // namespace tidora::shell::platform

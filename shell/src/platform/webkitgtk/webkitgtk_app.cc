#include "platform/webkitgtk/webkitgtk_app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/bridge_message.h"
#include "platform/navigation_policy.h"
#include "platform/webkitgtk/bridge_scripts.h"
#ifdef TIDORA_TEST_HOOKS
#include "platform/webkitgtk/test_hook.h"
#endif

namespace tidora::shell::platform {

namespace {

class GtkHost;

// What a window keeps beside its widgets; owned by the window (freed on destroy).
struct WindowState {
  GtkHost* host;
  std::string label;
  WindowSpec spec;
  GtkWindow* window;
  WebKitWebView* view;
};

GdkPixbuf* pixbuf_from_png(std::span<const unsigned char> png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
  if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

void open_in_browser(GtkWindow* parent, const std::string& address) {
  // Failures (no browser on this machine) are the person's desktop's to report; the app stays put.
  gtk_show_uri_on_window(parent, address.c_str(), GDK_CURRENT_TIME, nullptr);
}

class GtkHost final : public Host {
 public:
  GtkHost(const AppDefinition& definition, const AppHooks& hooks)
      : definition_(definition), hooks_(hooks), main_thread_(std::this_thread::get_id()) {}

  ~GtkHost() override {
    for (auto& [folder, context] : contexts_) g_object_unref(context);
  }

  GtkApplication* application() const { return app_; }
  void set_application(GtkApplication* app) { app_ = app; }
  const AppDefinition& definition() const { return definition_; }
  const AppHooks& hooks() const { return hooks_; }
  const std::string& setup_error() const { return setup_error_; }
  bool setup_failed() const { return setup_failed_; }
  bool build_failed() const { return build_failed_; }

  // Destroys the windows still open (sign-in windows outliving the app window) while the host
  // their handlers point to still exists.
  void destroy_remaining_windows() {
    std::vector<GtkWindow*> open;
    for (const auto& [label, state] : windows_) open.push_back(state->window);
    for (GtkWindow* window : open) gtk_widget_destroy(GTK_WIDGET(window));
  }

  bool window_exists(const std::string& label) override {
    std::lock_guard lock(labels_mutex_);
    return open_labels_.count(label) > 0;
  }

  void request_close(const std::string& label) override {
    {
      std::lock_guard lock(labels_mutex_);
      if (open_labels_.erase(label) == 0) return;
    }
    on_main([this, label] {
      const auto at = windows_.find(label);
      if (at == windows_.end()) return;
      GtkWindow* window = at->second->window;
      windows_.erase(at);  // the label is free for a replacing window at once
      gtk_window_close(window);
    });
  }

  Status build_window(const WindowSpec& spec) override {
    if (std::this_thread::get_id() == main_thread_) return build_on_main(spec);
    auto done = std::make_shared<std::promise<Status>>();
    auto result = done->get_future();
    on_main([this, spec, done] { done->set_value(build_on_main(spec)); });
    // The main loop may end before it gets to the request; the worker must not wait for ever.
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (closing_) return Status::error("the application is closing");
    }
    return result.get();
  }

  void emit(const std::string& event, const nlohmann::json& payload) override {
    on_main([this, event, payload] { deliver(event, payload); });
  }

  void run_async(std::function<void()> work) override {
    std::lock_guard lock(workers_mutex_);
    workers_.emplace_back(std::move(work));
  }

  // After the loop: lets waiting workers give up and waits for every worker to finish, so none
  // outlives the host it talks to.
  void finish_workers() {
    closing_ = true;
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(workers_mutex_);
      workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
  }

  // Runs TASK on the main thread, in the order asked; at once when already there.
  void on_main(std::function<void()> task) {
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

  // Creates the app window and runs the setup hook; called once from "activate".
  void start() {
    // The app's icon for every window, sign-in windows included.
    if (GdkPixbuf* icon = pixbuf_from_png(definition_.app_window.icon_png)) {
      gtk_window_set_default_icon(icon);
      g_object_unref(icon);
    }
    const Status built = build_on_main(definition_.app_window);
    if (!built.is_ok()) {
      build_failed_ = true;
      setup_error_ = built.message();
      g_application_quit(G_APPLICATION(app_));
      return;
    }
#ifdef TIDORA_TEST_HOOKS
    test_hook_start(*this);
#endif
    // The setup hook blocks the loop (the port clean-up and the launch). It runs once the app
    // window has drawn its first frame, so the window appears at once while its web process starts
    // in parallel; a fallback timer covers a window that is never drawn (not mapped).
    GtkWidget* window = GTK_WIDGET(windows_.at(definition_.app_window.label)->window);
    setup_draw_handler_ = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
      auto* host = static_cast<GtkHost*>(data);
      g_idle_add(&GtkHost::run_setup_once, host);
      return FALSE;
    }), this);
    setup_window_ = window;
    g_timeout_add(kSetupFallbackMs, &GtkHost::run_setup_once, this);
  }

  // The web view of the open window with LABEL (test hook only), or null.
  WebKitWebView* view_for(const std::string& label) {
    const auto at = windows_.find(label);
    return at == windows_.end() ? nullptr : at->second->view;
  }
  GtkWindow* window_for(const std::string& label) {
    const auto at = windows_.find(label);
    return at == windows_.end() ? nullptr : at->second->window;
  }
  std::vector<std::string> open_window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, state] : windows_) labels.push_back(label);
    return labels;
  }
  const WindowSpec* spec_for(const std::string& label) {
    const auto at = windows_.find(label);
    return at == windows_.end() ? nullptr : &at->second->spec;
  }

 private:
  static gboolean drain_queue(gpointer data) {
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

  static constexpr guint kSetupFallbackMs = 1000;

  static gboolean run_setup_once(gpointer data) {
    auto* host = static_cast<GtkHost*>(data);
    if (host->setup_ran_) return G_SOURCE_REMOVE;
    host->setup_ran_ = true;
    // A window closed before its first frame leaves nothing to set up: the application is ending.
    if (!host->windows_.count(host->definition_.app_window.label)) return G_SOURCE_REMOVE;
    g_signal_handler_disconnect(host->setup_window_, host->setup_draw_handler_);
    const Status ready = host->hooks_.setup ? host->hooks_.setup(*host) : Status::ok();
#ifdef TIDORA_TEST_HOOKS
    if (ready.is_ok()) test_hook_setup_done();
#endif
    if (!ready.is_ok()) {
      host->setup_failed_ = true;
      host->setup_error_ = ready.message();
      g_application_quit(G_APPLICATION(host->app_));
    }
    return G_SOURCE_REMOVE;
  }

  WebKitWebContext* context_for(const std::filesystem::path& data, const std::filesystem::path& cache,
                                bool app_window) {
    const auto key = data.string();
    if (const auto at = contexts_.find(key); at != contexts_.end()) return at->second;
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    // Without this the cookies of a sign-in never reach the disk.
    const auto cookies = (data / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(manager);
    if (app_window) {
      webkit_web_context_register_uri_scheme(context, definition_.scheme.c_str(),
                                             &GtkHost::serve_scheme, this, nullptr);
      WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
      webkit_security_manager_register_uri_scheme_as_secure(security, definition_.scheme.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, definition_.scheme.c_str());
    }
    contexts_.emplace(key, context);
    return context;
  }

  static void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* host = static_cast<GtkHost*>(data);
    const SchemeResponse answer = host->definition_.serve(webkit_uri_scheme_request_get_path(request));
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // fetch() sees the type only as a header.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  Status build_on_main(const WindowSpec& spec) {
    if (windows_.count(spec.label)) {
      return Status::error("a window with the label `" + spec.label + "` already exists");
    }
    const bool app_window = spec.app_window;
    std::filesystem::path data = app_window ? definition_.app_data_folder
                                            : spec.data_folder.value_or(std::filesystem::path());
    std::filesystem::path cache = app_window ? definition_.app_cache_folder : data;
    WebKitWebContext* context = nullptr;
    if (!data.empty()) {
      context = context_for(data, cache, app_window);
    } else {
      context = webkit_web_context_get_default();
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (app_window) {
      g_signal_connect(content, "script-message-with-reply-received::tidora",
                       G_CALLBACK(&GtkHost::on_bridge_message), this);
      webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler,
                                                                              kBridgeWorld);
      const std::string relay = bridge_relay_script(definition_.origin);
      WebKitUserScript* relay_script = webkit_user_script_new_for_world(
          relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
          kBridgeWorld, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, relay_script);
      webkit_user_script_unref(relay_script);
      const std::string page = bridge_page_script();
      WebKitUserScript* page_script = webkit_user_script_new(
          page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
          nullptr, nullptr);
      webkit_user_content_manager_add_script(content, page_script);
      webkit_user_script_unref(page_script);
    }

    GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
#ifdef TIDORA_TEST_HOOKS
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, test_hook_console());
#endif

    GtkWidget* window_widget = gtk_application_window_new(app_);
    GtkWindow* window = GTK_WINDOW(window_widget);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, spec.width, spec.height);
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
      g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window), view_widget);

    auto* state = new WindowState{this, spec.label, spec, window, view};
    add_window_actions(state);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkHost::on_decide_policy), state);
    if (app_window) {
      // window.open from the app's page: never a new view; a web address the person asked for goes
      // to their browser.
      g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
                         auto* state = static_cast<WindowState*>(data);
                         const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                         const auto verdict = app_window_navigation(uri ? uri : "", state->host->definition_.origin,
                                                                    webkit_navigation_action_is_user_gesture(action));
                         if (verdict.open_in_browser) open_in_browser(state->window, uri);
                         return static_cast<GtkWidget*>(nullptr);
                       }), state);
    }
    // A sign-in page may close its own window (window.close()); the app's page may not close the app.
    if (!app_window) {
      g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         auto* state = static_cast<WindowState*>(data);
                         state->host->request_close(state->label);
                       }), state);
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkHost::on_delete), state);
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkHost::on_destroy), state);

    windows_[spec.label] = state;
    {
      std::lock_guard lock(labels_mutex_);
      open_labels_.insert(spec.label);
    }
#ifdef TIDORA_TEST_HOOKS
    test_hook_window_built(*this, spec.label, window);
#endif
    webkit_web_view_load_uri(view, spec.url.c_str());
    gtk_widget_show_all(window_widget);
    if (spec.focused) {
      gtk_window_present(window);
      gtk_widget_grab_focus(view_widget);
    }
    return Status::ok();
  }

  void add_window_actions(WindowState* state) {
    static const GActionEntry kEntries[] = {
        {"close", +[](GSimpleAction*, GVariant*, gpointer data) {
           auto* state = static_cast<WindowState*>(data);
           state->host->request_close(state->label);
         }, nullptr, nullptr, nullptr, {}},
        {"fullscreen", +[](GSimpleAction*, GVariant*, gpointer data) {
           auto* state = static_cast<WindowState*>(data);
           GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(state->window));
           const bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
           if (full) {
             gtk_window_unfullscreen(state->window);
           } else {
             gtk_window_fullscreen(state->window);
           }
         }, nullptr, nullptr, nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(state->window), kEntries, G_N_ELEMENTS(kEntries), state);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;

    if (state->spec.app_window) {
      const bool by_person = new_window || webkit_navigation_action_get_navigation_type(action) ==
                                               WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
      auto verdict = app_window_navigation(address, state->host->definition_.origin, by_person);
      if (new_window) verdict.allow = false;  // the app never opens windows of its own from a page
      if (verdict.allow) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
        if (verdict.open_in_browser) open_in_browser(state->window, address);
      }
      return TRUE;
    }
    const bool allow = !state->spec.navigation || state->spec.navigation(address);
    if (allow && !new_window) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* host = static_cast<GtkHost*>(data);
    const auto refuse = [reply](const std::string& message) {
      webkit_script_message_reply_return_error_message(reply, message.c_str());
    };
    // Only the app window's own page, on the app's origin, may call.
    WebKitWebView* view = host->view_for(host->definition_.app_window.label);
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!page || !std::string_view(page).starts_with(host->definition_.origin + "/")) {
      refuse("Commands are only available to the app's own page");
      return TRUE;
    }
    if (!jsc_value_is_string(value)) {
      refuse("Invalid command call: expected an object");
      return TRUE;
    }
    char* text = jsc_value_to_string(value);
    auto call = parse_bridge_message(text);
    g_free(text);
    if (!call.is_ok()) {
      refuse(call.message());
      return TRUE;
    }

    webkit_script_message_reply_ref(reply);
    JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    auto answered = std::make_shared<std::once_flag>();
    CommandInvocation invocation{call.value().name, call.value().args,
                                 [host, reply, js, answered](CommandReply outcome) {
                                   std::call_once(*answered, [&] {
                                     host->on_main([reply, js, outcome] {
                                       if (outcome.error) {
                                         webkit_script_message_reply_return_error_message(
                                             reply, outcome.error->c_str());
                                       } else {
                                         JSCValue* null = jsc_value_new_null(js);
                                         webkit_script_message_reply_return_value(reply, null);
                                         g_object_unref(null);
                                       }
                                       webkit_script_message_reply_unref(reply);
                                       g_object_unref(js);
                                     });
                                   });
                                 }};
    const bool handled = host->hooks_.command && host->hooks_.command(*host, invocation);
    if (!handled) invocation.respond(CommandReply::failure(command_not_found(call.value().name)));
    return TRUE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    GtkHost* host = state->host;
    if (host->hooks_.window_events) {
      host->hooks_.window_events(*host, WindowEvent{state->label, WindowEventKind::close_requested});
    }
    return FALSE;  // the close goes ahead
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    GtkHost* host = state->host;
    // A replaced window's late destroy must not remove the window now under its label.
    if (const auto at = host->windows_.find(state->label); at != host->windows_.end() && at->second == state) {
      host->windows_.erase(at);
      std::lock_guard lock(host->labels_mutex_);
      host->open_labels_.erase(state->label);
    }
    if (host->hooks_.window_events) {
      host->hooks_.window_events(*host, WindowEvent{state->label, WindowEventKind::destroyed});
    }
    const bool app_window = state->spec.app_window;
    delete state;
    if (app_window) g_application_quit(G_APPLICATION(host->app_));
  }

  const AppDefinition& definition_;
  const AppHooks& hooks_;
  const std::thread::id main_thread_;
  GtkApplication* app_ = nullptr;
  std::unordered_map<std::string, WindowState*> windows_;  // main thread only
  std::map<std::string, WebKitWebContext*> contexts_;      // main thread only; kept for the run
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
  GtkWidget* setup_window_ = nullptr;
  gulong setup_draw_handler_ = 0;
  std::string setup_error_;
};

void on_activate(GtkApplication*, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  static bool started = false;  // activate comes once per process for a non-unique application
  if (started) return;
  started = true;
  host->start();
}

// The keyboard habits of a menu, without a menu: Ctrl+Q quits (closing the app window as its
// close button would, so the service is stopped), Ctrl+W closes the window, F11 toggles full screen.
void add_accelerators(GtkHost& host) {
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                     auto* host = static_cast<GtkHost*>(data);
                     host->request_close(host->definition().app_window.label);
                   }), &host);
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
  if (host->window_exists(host->definition().app_window.label)) {
    host->request_close(host->definition().app_window.label);
  } else {
    g_application_quit(G_APPLICATION(host->application()));
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

#ifdef TIDORA_TEST_HOOKS
// The test hook reaches the backend's windows through these; declared in test_hook.h.
WebKitWebView* test_hook_view(Host& host, const std::string& label) {
  return static_cast<GtkHost&>(host).view_for(label);
}
GtkWindow* test_hook_window(Host& host, const std::string& label) {
  return static_cast<GtkHost&>(host).window_for(label);
}
std::vector<std::string> test_hook_labels(Host& host) {
  return static_cast<GtkHost&>(host).open_window_labels();
}
void test_hook_on_main(Host& host, std::function<void()> task) {
  static_cast<GtkHost&>(host).on_main(std::move(task));
}
#endif

RunOutcome run_webkitgtk_app(const AppDefinition& definition, const AppHooks& hooks) {
  // Before the toolkit starts: the window class then matches the desktop entry io.tidora.desktop.
  g_set_prgname(definition.application_id.c_str());
  g_set_application_name(definition.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return {RunOutcome::Kind::build_failed, "cannot open the display"};
  }

  GtkHost host(definition, hooks);
  // Non-unique: a second copy runs on its own (and stops the first one's service), as on macOS.
  GtkApplication* app = gtk_application_new(definition.application_id.c_str(), G_APPLICATION_NON_UNIQUE);
  host.set_application(app);
  add_accelerators(host);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &host);
  g_unix_signal_add(SIGTERM, on_terminate_signal, &host);
  g_unix_signal_add(SIGINT, on_terminate_signal, &host);
  g_unix_signal_add(SIGHUP, on_terminate_signal, &host);

  g_application_run(G_APPLICATION(app), 0, nullptr);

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

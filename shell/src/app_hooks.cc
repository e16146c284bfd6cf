/*
 * Connects the platform's events to the shell's work. Setup deals with a busy port, then launches
 * the service, which ends up in the host's state store. The window hook and the failure command
 * look it up there and accept its absence. Page commands are dispatched by name, and each is
 * answered through its invocation's respond function.
 */
#include "app_hooks.h"

#include <memory>

#include "api_service.h"
#include "app_paths.h"
#include "auth_window.h"
#include "command_bridge.h"
#include "port_probe.h"
#include "run_activity.h"
#include "stale_listeners.h"

namespace tidora::shell {

namespace {

void open_authenticator(platform::Host& host, platform::CommandInvocation& invocation) {
  auto request = auth_request_from_args(invocation.args);
  if (!request.is_ok()) {
    invocation.respond(platform::CommandReply::failure(request.status().message()));
    return;
  }
  // The reply comes from the task, which may outlast this call, so the request is moved and the
  // respond function copied into it; the task uses nothing of invocation itself.
  host.run_async([&host, request = std::move(request.value()), respond = invocation.respond] {
    const Status opened = open_embedded_authenticator(
        host, request, application_data_folder_here(shell_config().identifier), temporary_folder());
    respond(opened.is_ok() ? platform::CommandReply::success() : platform::CommandReply::failure(opened.message()));
  });
}

void set_run_activity(platform::Host& host, platform::CommandInvocation& invocation) {
  const auto activity = run_activity_from_args(invocation.args);
  if (!activity.is_ok()) {
    invocation.respond(platform::CommandReply::failure(activity.status().message()));
    return;
  }
  apply_run_activity(host, activity.value(), application_data_folder_here(shell_config().identifier));
  invocation.respond(platform::CommandReply::success());
}

void answer_service_failure(platform::Host& host, platform::CommandInvocation& invocation) {
  const auto service = host.state().get<ApiService>();
  const auto failure = service ? service->failure() : std::nullopt;
  // A null reply means that no failure is recorded, or that no service is stored.
  invocation.respond(platform::CommandReply::of(failure ? failure->to_json() : nlohmann::json()));
}

}  // namespace

Status setup_app(platform::Host& host, const RunOptions& options) {
  // Nearly always nothing listens; the probe spares the start the system tools' time then. When
  // something does, lsof and ps (and up to two seconds of probes) run off the main loop, so the
  // window goes on drawing and its page loading; the service is still launched only after them.
  if (!loopback_port_is_free(options.api_port)) {
    StaleListenerReport report;
    host.wait_off_main([&] { report = clear_stale_api_listeners(options.api_port); });
    // A reported owner makes setup fail before any launch; without one the launch goes ahead.
    if (report.owner_pid) {
      return bad_input("Tidora is already running (process " + *report.owner_pid +
                       ") and uses the local service's port; this copy ends and leaves it running.");
    }
  }
  return spawn_api(host, options.api_port);
}

void on_window_event(platform::Host& host, const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::close_requested) return;
  if (event.label != shell_config().main_window.label) return;
  // Blocks until the child is killed and reaped. A repeated close request finds no holder left and
  // returns.
  if (const auto process = host.state().get<ApiService>()) process->stop();
}

bool on_command(platform::Host& host, platform::CommandInvocation& invocation) {
  const auto command = registered_command(invocation.name);
  // False leaves an unregistered name unanswered here; a registered one gives true even if its
  // reply is a failure.
  if (!command) return false;
  switch (*command) {
    case Command::open_embedded_authenticator: open_authenticator(host, invocation); break;
    case Command::set_run_activity: set_run_activity(host, invocation); break;
    case Command::service_failure: answer_service_failure(host, invocation); break;
    case Command::end_background:
      // A window that is already shown stays open; only one that is not shown is asked to close.
      // The reply is success in both cases.
      if (!host.window_shown(shell_config().main_window.label)) host.request_close(shell_config().main_window.label);
      invocation.respond(platform::CommandReply::success());
      break;
  }
  return true;
}

}  // namespace tidora::shell

#include "app_hooks.h"

#include <memory>

#include "api_service.h"
#include "app_paths.h"
#include "auth_window.h"
#include "command_bridge.h"
#include "stale_listeners.h"

namespace tidora::shell {

Status setup_app(platform::Host& host, const RunOptions& options) {
  clear_stale_api_listeners(options.api_port);
  return spawn_api(host, options.api_port);
}

void on_window_event(platform::Host& host, const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::close_requested) return;
  if (event.label != shell_config().main_window.label) return;
  if (const auto process = host.state().get<ApiService>()) process->stop();
}

bool on_command(platform::Host& host, platform::CommandInvocation& invocation) {
  if (!is_registered_command(invocation.name)) return false;
  if (invocation.name == kServiceFailure) {
    const auto service = host.state().get<ApiService>();
    const auto failure = service ? service->failure() : std::nullopt;
    invocation.respond(platform::CommandReply::of(failure ? failure->to_json() : nlohmann::json()));
    return true;
  }
  auto request = auth_request_from_args(invocation.args);
  if (!request.is_ok()) {
    invocation.respond(platform::CommandReply::failure(request.status().message()));
    return true;
  }
  host.run_async([&host, request = std::move(request.value()), respond = invocation.respond] {
    const Status opened = open_embedded_authenticator(
        host, request, application_data_folder_here(shell_config().identifier), temporary_folder());
    respond(opened.is_ok() ? platform::CommandReply::success() : platform::CommandReply::failure(opened.message()));
  });
  return true;
}

}  // namespace tidora::shell

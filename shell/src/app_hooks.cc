#include "app_hooks.h"

#include <memory>

#include "api_process.h"
#include "app_paths.h"
#include "auth_window.h"
#include "command_bridge.h"
#include "spawn_api.h"
#include "stale_listeners.h"

namespace tidora::shell {

namespace fs = std::filesystem;

Status setup_app(platform::Host& host, const RunOptions& options) {
  clear_stale_api_listeners(options.api_port);
  return spawn_api(host, options);
}

Status spawn_api(platform::Host& host, const RunOptions& options) {
  const ShellConfig& config = shell_config();
  SidecarFolders folders;
  if (const auto executable = executable_path()) {
    folders.executable = executable->parent_path();
    folders.resource = resource_folder(*folders.executable);
  }
  folders.project = fs::path(config.project_folder);

  const auto plan = plan_launch(folders, config.target_triple,
                                application_data_folder_here(config.identifier), temporary_folder());
  if (!plan.is_ok()) return plan.status();
  // The service allows the UI's own origin, never "*": any web page the person opens could use it.
  const auto child = launch_api(plan.value(), ApiEnvironment{.port = options.api_port,
                                                            .web_origin = config.dev_url.substr(0, config.dev_url.size() - 1),
                                                            .cors_origin = config.app_origin});
  if (!child.is_ok()) return child.status();
  host.state().manage(std::make_shared<ApiProcess>(child.value()));
  return Status::ok();
}

void on_window_event(platform::Host& host, const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::close_requested) return;
  if (event.label != shell_config().main_window.label) return;
  if (const auto process = host.state().get<ApiProcess>()) process->stop();
}

bool on_command(platform::Host& host, platform::CommandInvocation& invocation) {
  if (!is_registered_command(invocation.name)) return false;
  auto request = auth_request_from_args(invocation.args);
  if (!request.is_ok()) {
    invocation.respond(platform::CommandReply::failure(request.message()));
    return true;
  }
  host.run_async([&host, request = std::move(request.value()), respond = invocation.respond] {
    const Status opened = open_embedded_authenticator(
        host, request, application_data_folder_here(shell_config().identifier), temporary_folder());
    respond(opened.is_ok() ? platform::CommandReply::success()
                           : platform::CommandReply::failure(opened.message()));
  });
  return true;
}

}  // namespace tidora::shell

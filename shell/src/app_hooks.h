// The pieces of the shell's own behaviour that run plugs into the application: the setup hook
// (clear stale listeners, then launch the service), the close-request listener (stop the service
// when the main window is asked to close), the question before closing during a live run
// (quit_question.h) and the command handler (open_embedded_authenticator, set_run_activity,
// service_failure). They
// talk to the platform through the host interface alone, so they are tested without a window. The
// setup hook and the listener run on the main thread.
#pragma once

#include "platform/host.h"
#include "shell_config.h"
#include "tidora/status.h"

namespace tidora::shell {

struct RunOptions {
  int api_port = kApiPort;  // the service's port; the test build may move it away from the real one
  bool background = false;  // `tidora --background`: no window; the page runs due schedules and ends
};

// The setup hook: clear_stale_api_listeners on the port unless it is free at once, then spawn_api
// (api_service.h). Fails with spawn_api's error, or when a running Tidora owns the service on the
// port (this copy could only break that one's run).
Status setup_app(platform::Host& host, const RunOptions& options);

// The close-request listener: the main window's close request stops the stored ApiService;
// every other event, and every other window's, is ignored.
void on_window_event(platform::Host& host, const platform::WindowEvent& event);

// The command handler: hands open_embedded_authenticator to a worker thread, applies
// set_run_activity at once (each one's arguments checked first), answers service_failure at once
// from the stored ApiService; reports any other name as not handled.
bool on_command(platform::Host& host, platform::CommandInvocation& invocation);

}  // namespace tidora::shell

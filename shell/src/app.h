// The shell's entry: run builds the application from ShellConfig on the platform backend, plugs in
// the hooks of app_hooks.h, and runs the event loop on the main thread until the main window has
// closed.
#pragma once

#include "app_hooks.h"

namespace tidora::shell {

// Builds and runs the application; gives the process's exit status. Fatal messages go to standard
// error: "failed to run Tidora desktop shell: …" or "Failed to setup app: error encountered during
// setup hook: …".
int run(const RunOptions& options = {});

}  // namespace tidora::shell

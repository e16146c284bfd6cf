// A line protocol on standard input and output through which GUI tests and the start-up benchmark
// drive a test build of the shell (tidora_test_shell): list windows, run script in a window's
// page, resize or close a window, and see the shell's events. Compiled only into the test build,
// never into the release `tidora`. Main thread only.
//
// Requests: "ID windows"; "ID eval LABEL BODY" (BODY an async function body, written as one JSON
// string or as the plain rest of the line); "ID resize LABEL W H"; "ID close LABEL";
// "ID action LABEL win.close|win.fullscreen|app.quit" (what Ctrl+W, F11 and Ctrl+Q do).
// Answers: "ID JSON". Unasked lines: "built REALTIME_MS" (the app window exists),
// "shown MONOTONIC_MS REALTIME_MS" (the app window's first frame), "setup-done REALTIME_MS",
// "loaded LABEL URI", "event tidora://auth-complete PAYLOAD".
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/host.h"

namespace tidora::shell::platform {

// Called by the backend.
void test_hook_start(Host& host);
void test_hook_window_built(Host& host, const std::string& label, GtkWindow* window);
void test_hook_setup_done();
bool test_hook_console();

// Provided by the backend.
WebKitWebView* test_hook_view(Host& host, const std::string& label);
GtkWindow* test_hook_window(Host& host, const std::string& label);
std::vector<std::string> test_hook_labels(Host& host);
void test_hook_on_main(Host& host, std::function<void()> task);

}  // namespace tidora::shell::platform

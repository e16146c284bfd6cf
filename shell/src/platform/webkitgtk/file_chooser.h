// The app page's file chooser (an <input type="file">): WebKitGTK's own would open on "Recent"
// titled "Select Files". This one is planned by plan_file_choice (platform/file_choice.h): for the
// data export, titled for it, in the Downloads folder, showing ZIP and CSV files. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace tidora::shell::platform {

class BackendWatcher;

// Answers VIEW's file chooser requests; WATCHER (may be null) can answer in a test build.
void choose_files_for(WebKitWebView* view, BackendWatcher* watcher);

}  // namespace tidora::shell::platform

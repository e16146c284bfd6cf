// Downloads the app's page starts (an <a download> of a Blob URL, an export): each asks where to
// save with the desktop's save dialog, offering the file name the page suggested. A cancelled
// dialog cancels the download, so no file is written. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace tidora::shell::platform {

class BackendWatcher;

// Watches CONTEXT's downloads; WATCHER (may be null) can answer the dialog in a test build.
void ask_where_downloads_go(WebKitWebContext* context, BackendWatcher* watcher);

}  // namespace tidora::shell::platform

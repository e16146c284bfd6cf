// The command bridge of the app window: a message handler with replies in a private script world
// of the top frame, the relay and page scripts of bridge_scripts.h, and the dispatch of each call
// to the shell's command hook. Only the app window's own page, on the app's origin, may call; each
// call is answered once, on the main thread, whichever thread the command replies from.
#pragma once

#include <webkit2/webkit2.h>

namespace tidora::shell::platform {

class GtkHost;

// A new content manager carrying the bridge, for the app window's view (a new reference).
WebKitUserContentManager* new_bridge_content_manager(GtkHost& host);

}  // namespace tidora::shell::platform

// The windows: each a GtkApplicationWindow holding one WebKitWebView, sized and iconed from its
// WindowSpec, with the window actions behind Ctrl+W and F11. The app window gets the bridge, its
// web context with the app's scheme, and a navigation policy that keeps it on the app's origin
// (links elsewhere open in the person's browser); other windows go where their handler allows.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <span>

#include "platform/host.h"
#include "tidora/status.h"

namespace tidora::shell::platform {

class GtkHost;

// Builds and shows the window of SPEC and registers it with HOST; fails when the label is taken.
Status build_window_on_main(GtkHost& host, const WindowSpec& spec);

// The image in PNG (a new reference), or null when there is none or it cannot be read.
GdkPixbuf* pixbuf_from_png(std::span<const unsigned char> png);

}  // namespace tidora::shell::platform

// Test stand-in for the desktop's session manager on a private session bus: it owns
// org.gnome.SessionManager and answers the calls GTK makes to keep the machine awake. Prints
// "ready" once it owns the name, then one line per call: "register-client APP_ID",
// "inhibit APP_ID FLAGS REASON" (answered with cookies 1, 2, …) and "uninhibit COOKIE".
#include <gio/gio.h>

#include <cstdio>

namespace {

// GDBus checks each incoming call against this table and refuses unlisted methods or mismatched
// arguments itself, so on_call can unpack parameters without testing their types; the signatures
// here and the format strings there must change together.
const char* kInterface = R"(
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
    <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
</node>)";

// Needs no lock: only on_call touches it, and GDBus runs that on the main loop's thread.
guint32 next_cookie = 1;

void say(const char* format, ...) G_GNUC_PRINTF(1, 2);
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  // A piped stdout is block-buffered, so without the flush a test waiting for a line would not see
  // it.
  std::fflush(stdout);
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "RegisterClient") == 0) {
    const gchar* app = nullptr;
    // The & forms borrow strings from parameters, which the invocation owns; returning a value
    // gives the invocation up, so the line is printed first.
    g_variant_get(parameters, "(&s&s)", &app, nullptr);
    say("register-client %s", app);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/org/gnome/SessionManager/Client1"));
  } else if (g_strcmp0(method, "Inhibit") == 0) {
    const gchar* app = nullptr;
    const gchar* reason = nullptr;
    guint32 toplevel = 0, flags = 0;
    g_variant_get(parameters, "(&su&su)", &app, &toplevel, &reason, &flags);
    const guint32 cookie = next_cookie++;
    // Flags arrive last but are printed before the reason, whose text may contain spaces: ("app",
    // 0, "Busy now", 8) gives "inhibit app 8 Busy now".
    say("inhibit %s %u %s", app, flags, reason);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
  } else if (g_strcmp0(method, "Uninhibit") == 0) {
    guint32 cookie = 0;
    g_variant_get(parameters, "(u)", &cookie);
    say("uninhibit %u", cookie);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    // Only IsInhibited gets here, and the answer is FALSE even while a cookie is outstanding.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  }
}

}  // namespace

int main() {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    say("no bus: %s", error->message);
    return 1;
  }
  static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
  // Registered before the name is requested, so a client that sees the name appear already finds
  // the object.
  g_dbus_connection_register_object(bus, "/org/gnome/SessionManager", node->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
  g_bus_own_name_on_connection(
      bus, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) { say("ready"); }, nullptr, nullptr, nullptr);
  // Delivers both the name callback that prints "ready" and every method call; nothing quits the
  // loop, so the process runs until it is killed.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}

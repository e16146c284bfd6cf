/*
 * Carries a page's call to the shell's command hook and its answer back.
 * new_bridge_content_manager wires the handler and scripts; on_bridge_message then checks the
 * calling page, parses the text and hands the hook an invocation whose respond comes from
 * reply_once. Refusals made before that point are answered directly, since they are already on the
 * main thread.
 */
#include "platform/webkitgtk/bridge.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/bridge_message.h"
#include "platform/webkitgtk/bridge_scripts.h"
#include "platform/webkitgtk/gtk_host.h"

namespace tidora::shell::platform {

namespace {

// Answers REPLY once with OUTCOME, on the main thread.
std::function<void(CommandReply)> reply_once(GtkHost& host, WebKitScriptMessageReply* reply, JSCContext* js) {
  // The reply and the script context must outlive the signal handler, as a command may answer long
  // after it returned. The one answer gives both references back, so a command that reports itself
  // handled has to call respond.
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  auto answered = std::make_shared<std::once_flag>();
  return [&host, reply, js, answered](CommandReply outcome) {
    // The flag is shared by all copies of the returned function, so a second answer from any copy
    // or thread is dropped and the references are released once.
    std::call_once(*answered, [&] {
      // JavaScriptCore values are built on the main thread, from a copy of the outcome that does
      // not depend on the caller's stack.
      host.on_main([reply, js, outcome] {
        if (outcome.error) {
          webkit_script_message_reply_return_error_message(reply, outcome.error->c_str());
        } else {
          JSCValue* answer = outcome.value.is_null() ? jsc_value_new_null(js)
                                                     : jsc_value_new_from_json(js, outcome.value.dump().c_str());
          webkit_script_message_reply_return_value(reply, answer);
          g_object_unref(answer);
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });
    });
  };
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  const auto refuse = [reply](const std::string& message) {
    webkit_script_message_reply_return_error_message(reply, message.c_str());
  };
  // Only the app window's own page, on the app's origin, may call.
  const WindowState* app = host.window_for(host.definition().app_window.label);
  // The address is read from the view, not taken from the message. With no registered app window
  // or no address yet, page is null and the call is refused.
  const char* page = app ? webkit_web_view_get_uri(app->view) : nullptr;
  if (!page || !std::string_view(page).starts_with(host.definition().origin + "/")) {
    refuse("Commands are only available to the app's own page");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    refuse("Invalid command call: expected an object");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto call = parse_bridge_message(text);
  g_free(text);
  if (!call.is_ok()) {
    refuse(call.status().message());
    return TRUE;
  }

  // From here the reply goes through respond alone, so that the hook and the not-found fallback
  // share one once-only answer.
  CommandInvocation invocation{call.value().name, call.value().args,
                               reply_once(host, reply, jsc_value_get_context(value))};
  // A hook that returns false must leave respond in place, because the next line calls it.
  const bool handled = host.hooks().command && host.hooks().command(host, invocation);
  if (!handled) invocation.respond(CommandReply::failure(command_not_found(call.value().name)));
  return TRUE;
}

}  // namespace

WebKitUserContentManager* new_bridge_content_manager(GtkHost& host) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive unheard. The signal's
  // detail after "::" has to equal kBridgeHandler.
  g_signal_connect(content, "script-message-with-reply-received::tidora", G_CALLBACK(&on_bridge_message), &host);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, kBridgeWorld);
  // The relay goes into kBridgeWorld, where the handler was registered; the page script below goes
  // into the page's ordinary world. Both are injected at document start, before the page's own
  // scripts run.
  const std::string relay = bridge_relay_script(host.definition().origin);
  WebKitUserScript* relay_script =
      webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, relay_script);
  webkit_user_script_unref(relay_script);
  const std::string page = bridge_page_script();
  WebKitUserScript* page_script = webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, page_script);
  webkit_user_script_unref(page_script);
  return content;
}

}  // namespace tidora::shell::platform

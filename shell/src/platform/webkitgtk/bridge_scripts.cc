/*
 * Builds the two halves of a call's path as JavaScript text. The page half numbers each call and
 * sends it as a DOM event; the relay half passes it to the native handler and sends the outcome
 * back as a second event with the same number. Both halves must agree on the two event names and
 * the JSON fields.
 */
#include "platform/webkitgtk/bridge_scripts.h"

#include <nlohmann/json.hpp>

namespace tidora::shell::platform {

// dump() writes the origin as a quoted and escaped JavaScript string. The origin is checked on
// each call, not once at load. The id stays in the relay: the handler gets just name and args, and
// its promise tells the relay which id to answer.
std::string bridge_relay_script(const std::string& origin) {
  // Strings cross between the worlds in CustomEvent details; the handler gets one JSON text.
  return "(() => {\n"
         "  const origin = " +
         nlohmann::json(origin).dump() +
         ";\n"
         "  const handler = window.webkit.messageHandlers." +
         std::string(kBridgeHandler) +
         ";\n"
         "  document.addEventListener('__tidora_request', (event) => {\n"
         "    if (window.top !== window || location.origin !== origin) return;\n"
         "    let call;\n"
         "    try { call = JSON.parse(String(event.detail)); } catch { return; }\n"
         "    const answer = (body) => document.dispatchEvent(new CustomEvent('__tidora_response',\n"
         "      { detail: JSON.stringify(Object.assign({ id: call.id }, body)) }));\n"
         "    handler.postMessage(JSON.stringify({ name: call.name, args: call.args }))\n"
         "      .then((value) => answer({ ok: true, value: value === undefined ? null : value }),\n"
         "            (error) => answer({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }));\n"
         "  });\n"
         "})();\n";
}

std::string bridge_page_script() {
  // The promise is stored under its id before the event goes out, because dispatchEvent runs
  // listeners at once. A reply removes its entry before settling it, so a repeated or unknown id
  // is ignored. The first call gets id 1, and omitted args are sent as {}.
  return "(() => {\n"
         "  const pending = new Map();\n"
         "  let next = 1;\n"
         "  document.addEventListener('__tidora_response', (event) => {\n"
         "    let reply;\n"
         "    try { reply = JSON.parse(String(event.detail)); } catch { return; }\n"
         "    const waiting = pending.get(reply.id);\n"
         "    if (!waiting) return;\n"
         "    pending.delete(reply.id);\n"
         "    if (reply.ok) waiting.resolve(reply.value); else waiting.reject(reply.error);\n"
         "  });\n"
         "  const invoke = (name, args) => new Promise((resolve, reject) => {\n"
         "    const id = next++;\n"
         "    const detail = JSON.stringify({ id, name, args: args === undefined ? {} : args });\n"
         "    pending.set(id, { resolve, reject });\n"
         "    document.dispatchEvent(new CustomEvent('__tidora_request', { detail }));\n"
         "  });\n"
         "  Object.defineProperty(window, '__TIDORA_BRIDGE__', {\n"
         "    value: Object.freeze({ invoke }), writable: false, configurable: false });\n"
         "})();\n";
}

}  // namespace tidora::shell::platform

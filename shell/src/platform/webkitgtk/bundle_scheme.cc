/*
 * Answers requests for the app's scheme from memory: WebKit calls serve_request with a path, the
 * given server function returns status, type and body, and these are wrapped in a WebKit response.
 * Registration ties the function to one web context.
 */
#include "platform/webkitgtk/bundle_scheme.h"

namespace tidora::shell::platform {

namespace {

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& serve = *static_cast<const SchemeServer*>(data);
  const SchemeResponse answer = serve(webkit_uri_scheme_request_get_path(request));
  // Copies the body, so the stream stays valid after answer is gone, even if WebKit reads it
  // later.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // fetch() sees the type only as a header.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop this function's own references; the request and response keep what they still need.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_bundle_scheme(WebKitWebContext* context, const std::string& scheme, const SchemeServer& serve) {
  // WebKit keeps the address of serve, not a copy, so the function object must outlive the
  // context's use of the scheme.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve_request, const_cast<SchemeServer*>(&serve),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure so that pages of the scheme are not treated as insecure content, and
  // CORS-enabled so that cross-origin requests to it are possible.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tidora::shell::platform

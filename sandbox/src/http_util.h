// Small HTTP helpers the route files share: JSON answers in Reddit's content type, parameters,
// HTTP basic and bearer credentials, URL encoding and time stamps.
#pragma once

#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace tidora::sandbox {

inline constexpr const char* kJsonType = "application/json; charset=UTF-8";

void send_json(httplib::Response& res, int status, const nlohmann::json& body);
// Wraps a handler so that it reads the whole body itself and parses a form body into the
// request's parameters. The server's own form parsing refuses bodies over 8 KB with 413, and
// Reddit takes texts of up to 40,000 characters.
httplib::Server::HandlerWithContentReader with_form_body(httplib::Server::Handler handler);
// The fullname the form of the request being answered names (its `thing_id` or `id`), for the
// request log; set by with_form_body on the request's own thread, empty for other requests.
std::string& form_thing();
// A parameter from the query or a form body; "" when absent.
std::string param(const httplib::Request& req, const std::string& name);
// Reads "Authorization: Basic base64(user:password)". False when absent or malformed.
bool basic_credentials(const httplib::Request& req, std::string* user, std::string* password);
// The token of "Authorization: bearer TOKEN" (scheme in any case), or "".
std::string bearer_token(const httplib::Request& req);
// ISO-8601 UTC with milliseconds and "Z".
std::string iso_time(double epoch_seconds);
// The number of Unicode code points in UTF-8 text.
std::size_t utf8_length(const std::string& text);
// The query string with the values of token-bearing parameters blanked, for the request log.
std::string loggable_query(const httplib::Request& req);

}  // namespace tidora::sandbox

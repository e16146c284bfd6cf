// ApiRequest and Reply: what a handler is given (the request, its parsed JSON body, the allowed
// Origin) and what it answers (JSON, a page, a redirect or a stream), and the one mapping of a
// failure to its HTTP status and `{"error": …}` body; a Route pairs a method and path with its handler.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/status.h"

namespace httplib {
struct Request;
}  // namespace httplib

namespace tidora::service::http {

struct ApiRequest {
  const httplib::Request& http;
  nlohmann::json body = nlohmann::json::object();  // a POST's JSON object; empty for GET
  std::string origin;                              // the allowed Origin, or empty

  bool has_param(const std::string& name) const;
  std::string param(const std::string& name) const;  // empty when absent
  std::string match(size_t index) const;             // a capture of the route's pattern
};

struct Reply {
  int status = 200;
  nlohmann::json json = nlohmann::json::object();
  std::string html;       // when set, answered as text/html instead of json
  std::string json_text;  // when set, answered as this JSON text instead of `json` (built by hand
                          // where a large answer is cheaper spliced than parsed and dumped)
  std::string location;   // when set, a 302 to this address
  // When set, the answer is streamed in pieces of type `stream_type`: `stream` is called for the
  // next piece until it returns false (after its last piece); `download_name` names the file.
  std::function<bool(std::string* piece)> stream;
  std::string stream_type;
  std::string download_name;
  // When set, the JSON body is written by this function in pieces as the answer is sent (a long
  // list read from the database without holding it whole).
  std::function<void(const std::function<void(const std::string&)>& write)> json_stream;

  static Reply of(const Result<nlohmann::json>& result);
  static Reply error(const Status& status);
  static Reply page(int status, std::string html);
  static Reply redirect(std::string location);
};

// The one error body: {"error": message} plus a `code` for the kinds a caller tells apart.
nlohmann::json error_body(const Status& status);
int http_status_for(ErrorKind kind);

using Handler = std::function<Reply(const ApiRequest&)>;

struct Route {
  std::string method;   // GET or POST
  std::string pattern;  // a path, or a regular expression with captures
  Handler handler;
  bool raw_body = false;  // the handler reads the body text itself (large bodies)
};

}  // namespace tidora::service::http

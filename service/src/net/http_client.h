// HttpClient: outbound HTTP requests, behind an interface so that refresh, retry and back-off are
// tested against scripted answers. One call is one request: no redirects are followed and nothing
// is retried here. Implementations are safe to call from several threads at once.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"

namespace tidora::service::net {

struct OutboundRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int timeout_ms = 16000;  // the whole request, connection included
};

struct InboundResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends the request. Any HTTP status is a response; only a failure to connect, a timeout or a
  // broken transfer is an error, with the transport's reason: kUpstream when the request never
  // left, kNoAnswer when it left and no answer came (it may have been acted on).
  virtual Result<InboundResponse> send(const OutboundRequest& request) = 0;
};

// The libcurl client.
std::unique_ptr<HttpClient> make_curl_client();

// application/x-www-form-urlencoded encoding of one value.
std::string form_encode(const std::string& value);
std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields);
// Decodes one form-encoded value ("+" is a space).
std::string form_decode(const std::string& value);

}  // namespace tidora::service::net

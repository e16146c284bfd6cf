// OriginPolicy: which requests the service serves at all, decided before routing. Pure functions
// of the request's method and headers so that every rule is tested as a table.
//
// Order: the Host must name this service (DNS rebinding); an Origin, when present, must be allowed;
// every /api/ request but the sign-in's return addresses must carry an allowed Origin (a browser
// sets it on the page's cross-origin requests and a page cannot forge it, while an image, a link
// or a form from another site sends none or its own); a preflight is answered only for an allowed
// origin; a POST must be JSON (which forces a browser to preflight it), but for the addresses that
// take raw bytes (`takes_bytes`), which may send `application/octet-stream` instead (a type a
// browser preflights all the same).
#pragma once

#include <string>
#include <vector>

namespace tidora::service::http {

struct RequestFacts {
  std::string method;
  std::string host;    // empty when absent
  std::string origin;  // empty when absent
  bool has_origin = false;
  std::string content_type;  // empty when absent
  std::string path;          // the decoded path
};

// The addresses a browser reaches by navigation, without an Origin: Reddit's (and Discord's)
// redirect back after sign-in, and the completion address it forwards to.
bool is_sign_in_return(const std::string& path);

// The addresses whose POST body is raw bytes rather than JSON: the import's slices of a file.
bool takes_bytes(const std::string& path);
// "application/octet-stream", with or without parameters.
bool is_bytes_type(const std::string& content_type);

struct Verdict {
  enum class Kind { kServe, kPreflight, kRefuse } kind = Kind::kServe;
  int status = 200;
  std::string error;         // for kRefuse
  std::string allow_origin;  // echoed in Access-Control-Allow-Origin when the origin is allowed
};

class OriginPolicy {
 public:
  OriginPolicy(int port, std::vector<std::string> allowed_origins)
      : port_(port), allowed_(std::move(allowed_origins)) {}

  Verdict judge(const RequestFacts& facts) const;
  bool host_allowed(const std::string& host) const;
  bool origin_allowed(const std::string& origin) const;

 private:
  int port_;
  std::vector<std::string> allowed_;
};

}  // namespace tidora::service::http

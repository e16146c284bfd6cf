/*
 * Decides from a request's method, headers and path whether to serve it, answer it as a preflight
 * or refuse it. `judge` applies the rules in order and returns at the first refusal, so later
 * rules can rely on what earlier ones settled. The path and content-type helpers are free
 * functions, and nothing here changes the policy's port or list of origins.
 */
#include "http/origin_policy.h"

#include <algorithm>
#include <cctype>

#include "core/ascii_case.h"

namespace tidora::service::http {
namespace {

// A content type without its parameters (such as "; charset=utf-8"), lower-cased.
std::string media_type(const std::string& content_type) {
  // "Application/JSON ; charset=utf-8" becomes "application/json": the cut at the semicolon leaves
  // a space behind, which the trimming removes.
  std::string t = lower_ascii(content_type);
  auto semi = t.find(';');
  if (semi != std::string::npos) t = t.substr(0, semi);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  return t;
}

bool is_json(const std::string& content_type) { return media_type(content_type) == "application/json"; }

}  // namespace

bool takes_bytes(const std::string& path) { return path == "/api/reddit/import/slice"; }

bool is_bytes_type(const std::string& content_type) { return media_type(content_type) == "application/octet-stream"; }

// Exactly one non-empty segment may stand between the prefix and the ending.
// "/api/auth/reddit/callback" passes; "/api/auth//callback" and "/api/auth/a/b/callback" do not.
// Loosening this would widen the set of /api/ paths served without an Origin.
bool is_sign_in_return(const std::string& path) {
  const std::string prefix = "/api/auth/";
  if (path.rfind(prefix, 0) != 0) return false;
  auto slash = path.find('/', prefix.size());
  if (slash == std::string::npos || slash == prefix.size()) return false;
  std::string rest = path.substr(slash);
  return rest == "/callback" || rest == "/complete";
}

// The port is part of the comparison, so a bare "localhost" is refused. Letter case is ignored.
bool OriginPolicy::host_allowed(const std::string& host) const {
  std::string h = lower_ascii(host);
  std::string port = ":" + std::to_string(port_);
  return h == "127.0.0.1" + port || h == "localhost" + port;
}

// An exact, case-sensitive match: scheme, host and port must be spelled as in the list.
bool OriginPolicy::origin_allowed(const std::string& origin) const {
  return std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end();
}

Verdict OriginPolicy::judge(const RequestFacts& f) const {
  Verdict v;
  if (!host_allowed(f.host)) {
    v.kind = Verdict::Kind::kRefuse;
    v.status = 403;
    v.error = "Tidora only answers requests addressed to 127.0.0.1:" + std::to_string(port_) + ".";
    return v;
  }
  if (f.has_origin) {
    if (!origin_allowed(f.origin)) {
      v.kind = Verdict::Kind::kRefuse;
      v.status = 403;
      v.error = "Tidora does not answer requests from the web origin " + (f.origin.empty() ? "null" : f.origin) + ".";
      return v;
    }
    // Set before the method and content-type checks, so a preflight and a 415 refusal carry the
    // origin too.
    v.allow_origin = f.origin;
  } else if (f.path.rfind("/api/", 0) == 0 && !is_sign_in_return(f.path)) {
    v.kind = Verdict::Kind::kRefuse;
    v.status = 403;
    v.error =
        "Tidora answers /api/ requests only from its own user interface: the request must carry an allowed Origin header.";
    return v;
  }
  if (f.method == "OPTIONS") {
    // Reached only for paths outside /api/ and for the sign-in returns; other requests without an
    // Origin were refused above.
    if (!f.has_origin) {
      v.kind = Verdict::Kind::kRefuse;
      v.status = 403;
      v.error = "Tidora answers preflight requests only from its own user interface.";
      return v;
    }
    v.kind = Verdict::Kind::kPreflight;
    v.status = 204;
    return v;
  }
  // An absent content type is refused as well, since it equals neither accepted type. Methods
  // other than POST are not checked for one.
  if (f.method == "POST" && !is_json(f.content_type) && !(takes_bytes(f.path) && is_bytes_type(f.content_type))) {
    v.kind = Verdict::Kind::kRefuse;
    v.status = 415;
    v.error = "Requests to Tidora must send JSON with Content-Type: application/json.";
    return v;
  }
  return v;
}

}  // namespace tidora::service::http

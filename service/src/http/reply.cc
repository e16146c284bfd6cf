/*
 * Turns a handler's outcome into an HTTP answer. A failure's kind picks the status and, for some
 * kinds, a `code` beside the message, so handlers return early with Reply::error and hand a
 * finished Result to Reply::of, which takes the same way when it failed. The request's accessors
 * hide httplib's types and answer plain strings.
 */
#include "http/reply.h"

#include <httplib.h>

namespace tidora::service::http {

bool ApiRequest::has_param(const std::string& name) const { return http.has_param(name.c_str()); }
std::string ApiRequest::param(const std::string& name) const { return http.get_param_value(name.c_str()); }
// Index 0 is the whole matched path, so captures count from 1: /api/auth/reddit/start under the
// sign-in pattern gives "reddit" for match(1). An index past the end gives an empty string.
std::string ApiRequest::match(size_t index) const {
  return index < http.matches.size() ? std::string(http.matches[static_cast<int>(index)]) : std::string();
}

int http_status_for(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kBadInput: return 400;
    case ErrorKind::kNotFound: return 404;
    case ErrorKind::kConflict: return 409;
    case ErrorKind::kNotDriving: return 409;
    case ErrorKind::kNotEditable: return 422;
    case ErrorKind::kRefused: return 422;
    case ErrorKind::kNotConfigured: return 503;
    case ErrorKind::kUnauthorized: return 401;
    case ErrorKind::kUpstream: return 502;
    case ErrorKind::kNoAnswer: return 504;
    case ErrorKind::kInternal: return 500;
  }
  // The switch has no default, so a compiler can warn about a kind left out of it; this covers a
  // value outside the enum.
  return 500;
}

nlohmann::json error_body(const Status& status) {
  nlohmann::json body = {{"error", status.message()}};
  switch (status.kind()) {
    case ErrorKind::kNotEditable: body["code"] = "not_editable"; break;
    case ErrorKind::kRefused: body["code"] = "refused"; break;
    case ErrorKind::kNotConfigured: body["code"] = "not_configured"; break;
    case ErrorKind::kUnauthorized: body["code"] = "needs_sign_in"; break;
    case ErrorKind::kNoAnswer: body["code"] = "outcome_unknown"; break;
    // Reddit could not be reached, timed out, answered 5xx or kept limiting: it passes by itself,
    // so a run waits and tries again instead of asking the person.
    case ErrorKind::kUpstream: body["code"] = "reddit_unavailable"; break;
    case ErrorKind::kNotDriving: body["code"] = "not_driving"; break;
    // Bad input, not found, conflict and internal errors carry the message alone. kConflict shares
    // 409 with kNotDriving, so the absent code tells it apart.
    default: break;
  }
  return body;
}

Reply Reply::of(const Result<nlohmann::json>& result) {
  if (!result.is_ok()) return error(result.status());
  Reply r;
  r.json = *result;
  return r;
}

Reply Reply::error(const Status& status) {
  Reply r;
  r.status = http_status_for(status.kind());
  r.json = error_body(status);
  return r;
}

Reply Reply::page(int status, std::string html) {
  Reply r;
  r.status = status;
  r.html = std::move(html);
  return r;
}

Reply Reply::redirect(std::string location) {
  Reply r;
  r.location = std::move(location);
  return r;
}

}  // namespace tidora::service::http

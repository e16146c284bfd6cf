// Sign-in as Reddit's auth host does it: the consent page and its form, the token endpoint for
// the authorization_code and refresh_token grants, and revocation. Only the registered client id
// and redirect URI are accepted; an untrusted authorize request gets an error page, never a
// redirect.
#include <string>
#include <vector>

#include "http_util.h"
#include "pages.h"
#include "routes.h"
#include "tidora/percent_encode.h"

namespace tidora::sandbox {
namespace {

using nlohmann::json;

// Filled by position, so the order here must follow the fields of ConsentRequest. A swap between
// two strings would still compile.
ConsentRequest consent_request(const httplib::Request& req) {
  return ConsentRequest{param(req, "client_id"),    param(req, "response_type"), param(req, "state"),
                        param(req, "redirect_uri"), param(req, "duration"),      param(req, "scope")};
}

void send_page(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, "text/html; charset=UTF-8");
}

// The reason the request cannot be trusted enough to redirect, or "".
std::string untrusted(const World& world, const ConsentRequest& r) {
  // Both values must match exactly; a longer redirect_uri that merely starts with the registered
  // one is refused. Run this before any redirect, because the redirect goes to the address in the
  // request.
  if (r.client_id != world.options.client_id) return "invalid client id";
  if (r.redirect_uri != world.options.redirect_uri) return "invalid redirect_uri parameter";
  return "";
}

// The reason a trusted request is still malformed, or "".
std::string malformed(const ConsentRequest& r) {
  // The first rule broken gives the reason. An absent duration is allowed and an absent state is
  // not.
  if (r.response_type != "code" && r.response_type != "token") return "invalid response_type parameter";
  bool valid = true;
  // Refuses a scope that parses to nothing as well as one that parse_scopes flags as invalid.
  if (parse_scopes(r.scope, &valid).empty() || !valid) return "invalid scope requested";
  if (r.state.empty()) return "missing state parameter";
  if (!r.duration.empty() && r.duration != "temporary" && r.duration != "permanent") {
    return "invalid duration parameter";
  }
  if (r.response_type == "token" && r.duration == "permanent") {
    return "the implicit grant gives temporary access only";
  }
  return "";
}

std::string with_params(const std::string& uri, const std::string& params, bool fragment) {
  if (fragment) return uri + "#" + params;
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") + params;
}

void redirect(httplib::Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
  res.set_content("<html><body>302 Found</body></html>\n", "text/html; charset=UTF-8");
}

// Only shows the page: no code or token is issued here. A malformed request gets an error page at
// this step, whereas answer_consent sends the same fault back to the redirect URI.
void show_consent(World& world, const std::vector<std::string>& users, const httplib::Request& req,
                  httplib::Response& res, bool compact) {
  std::lock_guard lock(world.mu);
  const ConsentRequest r = consent_request(req);
  std::string reason = untrusted(world, r);
  if (reason.empty()) reason = malformed(r);
  if (!reason.empty()) return send_page(res, 400, authorize_error_page(reason));
  send_page(res, 200, consent_page(r, world.options.user, users, compact));
}

void answer_consent(World& world, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(world.mu);
  const ConsentRequest r = consent_request(req);
  // Checked again because the values are read afresh from this request; nothing is remembered from
  // when the page was shown.
  if (std::string reason = untrusted(world, r); !reason.empty()) {
    return send_page(res, 400, authorize_error_page(reason));
  }
  // Decides where the answer travels: after "#" for the token response type, in the query
  // otherwise. An unknown response type therefore gets its error in the query.
  const bool implicit = r.response_type == "token";
  // Goes into every redirect below, so the client can match the answer to its request. It is
  // encoded because an "&" or "#" in it would otherwise break up the parameters.
  const std::string state = "state=" + percent_encode(r.state);
  if (!malformed(r).empty()) {
    return redirect(res, with_params(r.redirect_uri, state + "&error=invalid_request", implicit));
  }
  // Only the exact word "allow" grants access; a missing or different answer counts as a refusal.
  if (param(req, "answer") != "allow") {
    return redirect(res, with_params(r.redirect_uri, state + "&error=access_denied", implicit));
  }
  // malformed has already passed this scope, so the flag needs no second look here.
  bool valid = true;
  auto scopes = parse_scopes(r.scope, &valid);
  const double now = world.now();
  if (implicit) {
    // Hands out the access token at once, with no code to redeem. Its lifetime comes from the
    // faults settings, so it can be shortened to exercise expiry.
    TokenSet t = world.oauth.issue_implicit(r.client_id, scopes, now, world.faults.token_ttl_seconds);
    world.changed();
    return redirect(res, with_params(r.redirect_uri,
                                     "access_token=" + percent_encode(t.access_token) +
                                         "&token_type=bearer&expires_in=" + std::to_string(t.expires_in) +
                                         "&scope=" + percent_encode(join_scopes(t.scopes)) + "&" + state,
                                     true));
  }
  // The code is issued for this client id and redirect URI, and access_token passes both again
  // when redeeming it. Access is permanent only when the request said so; an empty duration means
  // temporary.
  const std::string code = world.oauth.issue_code(r.client_id, r.redirect_uri, scopes, r.duration == "permanent", now);
  world.changed();
  redirect(res, with_params(r.redirect_uri, state + "&code=" + percent_encode(code), false));
}

// Checks the client's HTTP basic credentials: the registered id and, for an installed app, an
// empty secret. Answers 401 and returns false otherwise.
bool client_authenticated(const World& world, const httplib::Request& req, httplib::Response& res) {
  // Any non-empty password fails, even with the right id. On failure the 401 has already been
  // written, so callers must simply return.
  std::string user, password;
  if (basic_credentials(req, &user, &password) && user == world.options.client_id && password.empty()) {
    return true;
  }
  res.set_header("WWW-Authenticate", "Basic realm=\"reddit\"");
  send_json(res, 401, {{"message", "Unauthorized"}, {"error", 401}});
  return false;
}

// A prefix test, so "application/x-www-form-urlencoded; charset=UTF-8" passes too. A missing
// header does not.
bool form_encoded(const httplib::Request& req) {
  return req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

void send_tokens(httplib::Response& res, const TokenSet& t) {
  json body = {{"access_token", t.access_token},
               {"token_type", "bearer"},
               {"expires_in", t.expires_in},
               {"scope", join_scopes(t.scopes)}};
  // The key is left out when there is no refresh token, rather than sent as an empty string.
  if (!t.refresh_token.empty()) body["refresh_token"] = t.refresh_token;
  send_json(res, 200, body);
}

// With legacy_token_errors the failure goes out as a 200, so a client has to look for "error" in
// the body; otherwise the status is 400.
void send_invalid_grant(const World& world, httplib::Response& res) {
  if (world.options.legacy_token_errors) return send_json(res, 200, {{"error", "invalid_grant"}});
  send_json(res, 400, {{"message", "Bad Request"}, {"error", 400}});
}

// Credentials are checked before the grant is read, so a request with bad ones cannot spend a
// code.
void access_token(World& world, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(world.mu);
  if (!client_authenticated(world, req, res)) return;
  // A body with another content type leaves the grant empty and so ends as unsupported_grant_type
  // at the bottom.
  const std::string grant = form_encoded(req) ? param(req, "grant_type") : "";
  const double now = world.now();
  const int ttl = world.faults.token_ttl_seconds;
  if (grant == "authorization_code") {
    const std::string code = param(req, "code");
    // An empty code is turned away before redeem_code, so nothing is spent and no change is
    // reported.
    if (code.empty()) return send_json(res, 400, {{"error", "invalid_request"}});
    auto tokens = world.oauth.redeem_code(code, world.options.client_id, param(req, "redirect_uri"), now, ttl);
    world.changed();  // the code is spent whether or not it was good
    if (!tokens) return send_invalid_grant(world, res);
    return send_tokens(res, *tokens);
  }
  if (grant == "refresh_token") {
    const std::string refresh = param(req, "refresh_token");
    if (refresh.empty()) return send_json(res, 400, {{"error", "invalid_request"}});
    auto tokens = world.oauth.refresh(refresh, world.options.client_id, now, ttl);
    // Unlike the code grant, a failed refresh reports no change.
    if (!tokens) return send_invalid_grant(world, res);
    world.changed();
    return send_tokens(res, *tokens);
  }
  send_json(res, 400, {{"error", "unsupported_grant_type"}});
}

// Once the credentials pass, the answer is an empty 200 whether the token was known, unknown or
// absent, so the client learns nothing about it.
void revoke_token(World& world, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(world.mu);
  if (!client_authenticated(world, req, res)) return;
  const std::string token = param(req, "token");
  if (!token.empty()) {
    world.oauth.revoke(token);
    world.changed();
  }
  res.status = 200;
  res.set_content("", kJsonType);
}

}  // namespace

// The consent page and its answer belong to the sample account the `user` parameter names (the
// first without one); a code or token is taken by the account that issued it.
void add_auth_routes(httplib::Server& server, Worlds& worlds) {
  // Builds the list anew for each request. The call is evaluated before show_consent takes its
  // lock.
  auto users = [&worlds] {
    std::vector<std::string> names;
    for (const auto& w : worlds.all()) names.push_back(w->options.user);
    return names;
  };
  server.Get("/api/v1/authorize", [&worlds, users](const httplib::Request& req, httplib::Response& res) {
    show_consent(worlds.by_user(param(req, "user")), users(), req, res, false);
  });
  server.Get("/api/v1/authorize.compact", [&worlds, users](const httplib::Request& req, httplib::Response& res) {
    show_consent(worlds.by_user(param(req, "user")), users(), req, res, true);
  });
  // Both consent forms post to this one handler; the compact page differs only in how it is shown.
  auto answer = [&worlds](const httplib::Request& req, httplib::Response& res) {
    answer_consent(worlds.by_user(param(req, "user")), req, res);
  };
  server.Post("/api/v1/authorize", with_form_body(answer));
  server.Post("/api/v1/authorize.compact", with_form_body(answer));
  server.Post("/api/v1/access_token", with_form_body([&worlds](const httplib::Request& req, httplib::Response& res) {
                // The World must be known before access_token can lock it, so the grant is read
                // here first. A refresh looks it up by refresh token; every other grant,
                // unsupported ones included, looks it up by code.
                const std::string grant = param(req, "grant_type");
                access_token(worlds.by_token(param(req, grant == "refresh_token" ? "refresh_token" : "code")), req,
                             res);
              }));
  // The World is found from the token being revoked, and the client's credentials are then checked
  // against that World's options.
  server.Post("/api/v1/revoke_token", with_form_body([&worlds](const httplib::Request& req, httplib::Response& res) {
                revoke_token(worlds.by_token(param(req, "token")), req, res);
              }));
}

}  // namespace tidora::sandbox

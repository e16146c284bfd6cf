// Reddit's API host: identity, the user listings, /api/info, editing and deleting. Every answer
// passes one gate first, in Reddit's order: a default User-Agent is throttled, the request is
// counted against the rate-limit window (headers on every answer, 429 over the budget), an
// injected 503 may answer, then the bearer token and its scope are checked.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "api_gate.h"
#include "http_util.h"
#include "listing.h"
#include "pages.h"
#include "routes.h"

namespace tidora::sandbox {
namespace {

using nlohmann::json;
using Handler = ApiHandler;

// Seconds. Goes into both the Retry-After header and whoa_page, so the header and the page are
// given the same wait.
constexpr int kDefaultAgentRetryAfter = 2;

// Matching is done on a lower-case copy. "curl" counts anywhere in the string, the other names
// only at its start: "Python-Requests/2" is a default agent, "myapp (python-requests)" is not. An
// empty agent counts as default.
bool default_user_agent(const std::string& agent) {
  if (agent.empty()) return true;
  std::string lower = agent;
  // Goes through unsigned char because std::tolower is undefined for negative values, which plain
  // char can hold for non-ASCII bytes.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("curl") != std::string::npos) return true;
  for (const char* prefix : {"python-requests", "python-urllib", "java/", "go-http-client", "node-fetch", "axios/",
                             "okhttp", "wget/", "undici"}) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (lower.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// One decimal place whatever the value: 595 becomes "595.0".
std::string remaining_text(double remaining) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", remaining);
  return buf;
}

// Runs `handler` behind the API host's gate. The caller holds no lock.
void gated(World& world, const std::string& scope, const httplib::Request& req, httplib::Response& res,
           const Handler& handler) {
  // Held until the handler has returned, so the token pointer below and the items a handler finds
  // stay valid against other requests that take this lock. Handlers must not sleep or lock
  // world.mu again; write_route does its waiting outside this function.
  std::lock_guard lock(world.mu);
  // Answered before the window is counted, so this 429 uses none of the budget and carries no
  // X-Ratelimit headers.
  if (default_user_agent(req.get_header_value("User-Agent"))) {
    res.status = 429;
    res.set_header("Retry-After", std::to_string(kDefaultAgentRetryAfter));
    res.set_content(whoa_page(kDefaultAgentRetryAfter), "text/html; charset=UTF-8");
    return;
  }
  // Counted before the budget is tested, so requests over the budget are counted too, and their
  // 429 also has the three headers.
  const RateState rate = world.rate.count(world.now());
  res.set_header("X-Ratelimit-Used", std::to_string(rate.used));
  res.set_header("X-Ratelimit-Remaining", remaining_text(rate.remaining));
  res.set_header("X-Ratelimit-Reset", std::to_string(rate.reset));
  if (rate.over) {
    res.set_header("Retry-After", std::to_string(rate.reset));
    return send_json(res, 429, {{"message", "Too Many Requests"}, {"error", 429}});
  }
  // Counts only requests that got past the window. With fail_every = 3 the 3rd, 6th and 9th get
  // the 503; 0 turns the fault off and also keeps the modulo from dividing by zero. The token has
  // not been looked at yet, so a request with a bad token can get the 503 as well.
  ++world.api_requests;
  if (world.faults.fail_every > 0 && world.api_requests % world.faults.fail_every == 0) {
    res.status = 503;
    res.set_content("", kJsonType);
    return;
  }
  // Has to come before the handler, which looks items up. Throttled requests and injected failures
  // return before this point.
  world.revive_due();
  // No token found gives 401, a token without the route's scope gives 403, so a client can tell a
  // needed sign-in from a missing permission.
  const AccessToken* token = world.oauth.find_access(bearer_token(req), world.now());
  if (token == nullptr) {
    res.set_header("WWW-Authenticate", "Bearer realm=\"reddit\", error=\"invalid_token\"");
    return send_json(res, 401, {{"message", "Unauthorized"}, {"error", 401}});
  }
  if (!token->has_scope(scope)) {
    res.set_header("WWW-Authenticate", "Bearer realm=\"reddit\", error=\"insufficient_scope\"");
    return send_json(res, 403, {{"error", 403}});
  }
  handler(world, *token, req, res);
}

// The one handler here that uses its token: the answer is built for the token's client_id.
void me(World& world, const AccessToken& token, const httplib::Request& req, httplib::Response& res) {
  send_read(req, res, world.me(token.client_id));
}

// Ignores ASCII case only. The size test must come first, since std::equal reads as many
// characters from b as a has.
bool same_user(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Serves both /user patterns. The World was chosen by the token, so only that account's own name
// is answered; another name gets 404.
void user_listing(World& world, const AccessToken&, const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches[1];
  // matches[0] is the whole path and counts in size(): the pattern without a listing name gives 2,
  // the one with it gives 3.
  const std::string where = req.matches.size() > 2 ? std::string(req.matches[2]) : "";
  if (!same_user(name, world.options.user)) {
    return send_json(res, 404, {{"message", "Not Found"}, {"error", 404}});
  }
  // Stays in force for both "overview" and a path with no listing name.
  ListingPath path = ListingPath::kOverview;
  if (where == "submitted") path = ListingPath::kSubmitted;
  if (where == "comments") path = ListingPath::kComments;
  const ListingQuery query = parse_listing_query(path, [&](const std::string& n) { return param(req, n); });
  const ListingPage page = listing_page(world.history.own, query, world.now(),
                                        [&](const std::string& n) { return world.find(n) != nullptr; });
  send_read(req, res, listing_json(page.children, page.after, page.before));
}

// Answers in the order asked. Names that are not found are left out without an error, so the
// answer can be shorter than the request, and a repeated name is listed again.
void info(World& world, const AccessToken&, const httplib::Request& req, httplib::Response& res) {
  std::vector<const Item*> found;
  const std::string ids = param(req, "id");
  std::size_t start = 0, seen = 0;
  // The limit of 100 applies to names read, not items found. For "t1_a,,t1_b" start goes 0, 5, 6:
  // the empty name between the commas uses up one of the 100. A trailing comma leaves start at the
  // end of the text and adds no name.
  while (start < ids.size() && seen < 100) {
    std::size_t end = ids.find(',', start);
    std::string name = ids.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ++seen;
    if (const Item* item = world.find(name)) found.push_back(item);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  send_read(req, res, listing_json(found, "", ""));
}

// One [CODE, message, field] refusal in the shape the client asked for: {"json": {"errors":
// [...]}} with api_type=json, else the legacy jQuery form.
void send_refusal(const httplib::Request& req, httplib::Response& res, const std::string& code,
                  const std::string& message, const json& field) {
  // Both shapes go out with status 200, so a client must read the body to notice a refusal.
  if (param(req, "api_type") == "json") {
    return send_json(res, 200, {{"json", {{"errors", json::array({json::array({code, message, field})})}}}});
  }
  // NO_TEXT on the field "text" gives ".error.NO_TEXT.field-text"; a field that is not a string
  // leaves the last part out.
  const std::string selector =
      ".error." + code + (field.is_string() ? ".field-" + field.get<std::string>() : std::string());
  // Each entry's second number is the next entry's first, so the calls form one chain. The
  // selector sits in the third entry and the message in the last; keep the numbering unbroken when
  // changing it.
  json jquery = json::array({json::array({0, 1, "call", json::array({"body"})}), json::array({1, 2, "attr", "find"}),
                             json::array({2, 3, "call", json::array({selector})}), json::array({3, 4, "attr", "show"}),
                             json::array({4, 5, "call", json::array()}), json::array({5, 6, "attr", "text"}),
                             json::array({6, 7, "call", json::array({message})})});
  send_json(res, 200, {{"jquery", jquery}, {"success", false}});
}

// Looks at the first character only: "", "0", "false" and "False" are false, while "1", "true" and
// even "no" are true.
bool truthy(const std::string& value) {
  return !value.empty() && value[0] != '0' && value[0] != 'F' && value[0] != 'f';
}

// All checks come before the first change to the item, so a refused edit leaves it as it was. The
// order decides which refusal is seen when several apply: id, ownership, editability, empty text,
// length, then the injected rate limit.
void edit(World& world, const AccessToken&, const httplib::Request& req, httplib::Response& res) {
  const std::string thing_id = param(req, "thing_id");
  if (thing_id.empty()) return send_refusal(req, res, "NO_THING_ID", "ID not specified", "thing_id");
  Item* item = world.find(thing_id);
  // An unknown id and another author's item get the same answer.
  if (item == nullptr || item->author != world.options.user) {
    return send_refusal(req, res, "NOT_AUTHOR", "you can't do that", "thing_id");
  }
  if (item->deleted || (item->kind == Kind::kPost && !item->is_self)) {
    return send_json(res, 403, {{"message", "Forbidden"}, {"error", 403}});
  }
  const std::string text = param(req, "text");
  if (text.empty()) return send_refusal(req, res, "NO_TEXT", "we need something here", "text");
  // A text of exactly the limit passes: 10000 is accepted for a comment, 10001 is not. The count
  // comes from utf8_length, not from the size in bytes.
  const std::size_t max = item->kind == Kind::kPost ? 40000 : 10000;
  if (utf8_length(text) > max) {
    return send_refusal(req, res, "TOO_LONG", "this is too long (max: " + std::to_string(max) + ")", "text");
  }
  // Only edits that passed every check above are counted. With edit_ratelimit_every = 4, the 4th
  // and 8th are refused with their text unapplied; 0 turns the fault off.
  ++world.edits;
  if (world.faults.edit_ratelimit_every > 0 && world.edits % world.faults.edit_ratelimit_every == 0) {
    const int wait = world.faults.edit_ratelimit_seconds;
    return send_refusal(
        req, res, "RATELIMIT",
        "you are doing that too much. try again in " + std::to_string(wait) + (wait == 1 ? " second." : " seconds."),
        "ratelimit");
  }
  const double now = world.now();
  item->body = text;
  // An edit soon after posting, on an item with few votes, leaves no "edited" mark.
  const bool grace = now - item->created_utc < 180 && item->ups + item->downs <= 2;
  // With 1 up and 1 down, an item 100 seconds old stays unmarked; at 180 seconds, or with a third
  // vote, it is marked. Inside the grace period an earlier mark is left as it was.
  if (!grace) {
    item->edited_at = std::floor(now);
    item->edited_true = false;
  }
  world.changed();
  json data = item_data(*item);
  // Escapes the local JSON only, so item->body keeps the text as it was sent.
  if (param(req, "raw_json") != "1") legacy_escape(data);
  // Takes precedence over api_type: the item's data goes out bare, without the kind wrapper. The
  // legacy form at the end carries no item data at all.
  if (truthy(param(req, "return_rtjson"))) return send_json(res, 200, data);
  json thing = {{"kind", kind_prefix(item->kind)}, {"data", std::move(data)}};
  if (param(req, "api_type") == "json") {
    return send_json(res, 200, {{"json", {{"errors", json::array()}, {"data", {{"things", json::array({thing})}}}}}});
  }
  send_json(res, 200, {{"jquery", json::array()}, {"success", true}});
}

void del(World& world, const AccessToken&, const httplib::Request& req, httplib::Response& res) {
  // Reddit says nothing about the outcome: unknown, foreign and already deleted ids all get {}.
  Item* item = world.find(param(req, "id"));
  if (item != nullptr && item->author == world.options.user && !item->deleted) {
    // Both faults are chosen by the item's name. The lying one is tried first and returns early,
    // so an item it picks is not marked deleted, gets no reappear time and does not report a
    // change.
    const std::string name = item->fullname();
    // The lying-delete fault: the answer is the same, the item stays.
    if (World::picked(name, world.faults.lying_delete_percent, 1)) return send_json(res, 200, json::object());
    item->deleted = true;
    if (World::picked(name, world.faults.reappear_percent, 2)) {
      // A point in time on the World's clock, not a duration: deleted at 1000 with a delay of 30,
      // the entry is 1030.
      world.reappear_at[name] = world.now() + world.faults.reappear_after_seconds;
    }
    world.changed();
  }
  send_json(res, 200, json::object());
}

}  // namespace

// The body is taken by value, so escaping it cannot touch the caller's copy.
void send_read(const httplib::Request& req, httplib::Response& res, json body) {
  if (param(req, "raw_json") != "1") legacy_escape(body);
  send_json(res, 200, body);
}

// Each request is served by the sample account its token belongs to, under that account's budget.
httplib::Server::Handler route(Worlds& worlds, const std::string& scope, ApiHandler handler) {
  // worlds is captured by reference and must outlive the server's handlers. The account is looked
  // up on each request, before gated takes that account's lock.
  return [&worlds, scope, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    gated(worlds.of_request(req), scope, req, res, handler);
  };
}

namespace {

// A write route: the write is done under the lock as any route, then the lost-answer faults apply
// with the lock released, so inspection and other requests go on meanwhile; a stalled write waits
// before it acts, also with the lock released.
httplib::Server::Handler write_route(Worlds& worlds, Handler handler) {
  // The gate runs inside inner, so the first stall also holds up requests that the gate then turns
  // away.
  return [&worlds, inner = route(worlds, "edit", std::move(handler))](const httplib::Request& req,
                                                                      httplib::Response& res) {
    World& world = worlds.of_request(req);
    int stall = 0;
    {
      // Only copies the setting out. The lock must be released before inner runs, since gated
      // takes it itself.
      std::lock_guard lock(world.mu);
      stall = world.faults.write_apply_delay_ms;
    }
    if (stall > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    inner(req, res);
    int delay = 0;
    bool lose = false;
    {
      std::lock_guard lock(world.mu);
      delay = world.faults.write_answer_delay_ms;
      int every = world.faults.lose_write_answer_every;
      // The counter moves only for 200 answers while the fault is on. Refusals from send_refusal
      // are 200 too, so they count. With every = 2, the 2nd and 4th such answers are lost.
      lose = res.status == 200 && every > 0 && ++world.writes_answered % every == 0;
    }
    // The write has already been applied, so a client that gives up during this wait has still
    // changed the item.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (lose) {
      // Replaces only the answer; the edit or deletion stays in place.
      res.status = 504;
      res.set_content("", kJsonType);
    }
  };
}

}  // namespace

// The two user patterns cannot both match a path, since the name group excludes slashes. The write
// routes get their "edit" scope from write_route.
void add_api_routes(httplib::Server& server, Worlds& worlds) {
  server.Get("/api/v1/me/?", route(worlds, "identity", me));
  server.Get(R"(/user/([^/]+)/?)", route(worlds, "history", user_listing));
  server.Get(R"(/user/([^/]+)/(overview|submitted|comments)/?)", route(worlds, "history", user_listing));
  server.Get("/api/info/?", route(worlds, "read", info));
  server.Post("/api/editusertext/?", with_form_body(write_route(worlds, edit)));
  server.Post("/api/del/?", with_form_body(write_route(worlds, del)));
}

}  // namespace tidora::sandbox

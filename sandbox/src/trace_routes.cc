// The account's traces on Reddit's API host: the listings only the owner sees (/user/{name}/
// upvoted, /downvoted, /saved with type=links|comments, /hidden), newest action first and capped
// like every listing, and the three writes that undo a trace: /api/vote with dir=0 (refused on
// archived things, as Reddit refuses every vote there), /api/unsave and /api/unhide.
#include <algorithm>
#include <string>
#include <vector>

#include "api_gate.h"
#include "http_util.h"
#include "listing.h"
#include "routes.h"

namespace tidora::sandbox {
namespace {

using nlohmann::json;

enum class Trace { kUpvoted, kDownvoted, kSaved, kHidden };

bool has_trace(const Item& item, Trace trace, const std::string& type) {
  switch (trace) {
    case Trace::kUpvoted: return item.vote > 0;
    case Trace::kDownvoted: return item.vote < 0;
    case Trace::kHidden: return item.hidden && item.kind == Kind::kPost;
    case Trace::kSaved:
      if (!item.saved) return false;
      if (type == "links") return item.kind == Kind::kPost;
      if (type == "comments") return item.kind == Kind::kComment;
      return true;
  }
  return false;
}

double acted_at(const Item& item, Trace trace) {
  if (trace == Trace::kSaved) return item.saved_at;
  if (trace == Trace::kHidden) return item.hidden_at;
  return item.voted_at;
}

bool same_user(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void send_bad_request(httplib::Response& res, const std::string& field, const std::string& reason,
                      const std::string& explanation) {
  send_json(
      res, 400,
      {{"fields", json::array({field})}, {"explanation", explanation}, {"message", "Bad Request"}, {"reason", reason}});
}

void trace_listing(World& world, const AccessToken&, const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches[1];
  const std::string where = req.matches[2];
  if (!same_user(name, world.options.user)) {
    return send_json(res, 404, {{"message", "Not Found"}, {"error", 404}});
  }
  const Trace trace = where == "upvoted"     ? Trace::kUpvoted
                      : where == "downvoted" ? Trace::kDownvoted
                      : where == "saved"     ? Trace::kSaved
                                             : Trace::kHidden;
  const std::string type = param(req, "type");
  std::vector<const Item*> list;
  for (const auto* items : {&world.history.own, &world.history.foreign}) {
    for (const Item& item : *items) {
      if (!item.deleted && has_trace(item, trace, type)) list.push_back(&item);
    }
  }
  std::stable_sort(list.begin(), list.end(), [&](const Item* a, const Item* b) {
    const double ta = acted_at(*a, trace), tb = acted_at(*b, trace);
    if (ta != tb) return ta > tb;
    return a->fullname() > b->fullname();
  });
  if (list.size() > kListingCap) list.resize(kListingCap);

  const ListingQuery q =
      parse_listing_query(ListingPath::kOverview, [&](const std::string& n) { return param(req, n); });
  std::size_t from = 0;
  if (!q.after.empty() && world.find(q.after) != nullptr) {
    auto at = std::find_if(list.begin(), list.end(), [&](const Item* i) { return i->fullname() == q.after; });
    // A cursor that left the list (a trace just undone) gives an empty page, as Reddit gives.
    if (at == list.end()) return send_read(req, res, listing_json({}, "", ""));
    from = static_cast<std::size_t>(at - list.begin()) + 1;
  }
  const std::size_t to = std::min(list.size(), from + static_cast<std::size_t>(q.limit));
  std::vector<const Item*> page(list.begin() + static_cast<long>(std::min(from, list.size())),
                                list.begin() + static_cast<long>(to));
  const std::string after = !page.empty() && to < list.size() ? page.back()->fullname() : "";
  const std::string before = !page.empty() && q.count > 0 ? page.front()->fullname() : "";
  send_read(req, res, listing_json(page, after, before));
}

void vote(World& world, const AccessToken&, const httplib::Request& req, httplib::Response& res) {
  const std::string dir = param(req, "dir");
  if (dir != "1" && dir != "0" && dir != "-1") {
    return send_bad_request(res, "dir", "INVALID_OPTION", "that option is not valid");
  }
  Item* item = world.find(param(req, "id"));
  if (item == nullptr) return send_bad_request(res, "id", "NO_THING_ID", "id not specified");
  if (item->archived) {
    return send_bad_request(res, "id", "TOO_OLD", "that's a piece of history now; it's too late to reply");
  }
  const int wanted = std::stoi(dir);
  if (item->vote != wanted) {
    item->vote = wanted;
    item->voted_at = wanted == 0 ? 0 : world.now();
    world.changed();
  }
  send_json(res, 200, json::object());
}

void unsave(World& world, const AccessToken&, const httplib::Request& req, httplib::Response& res) {
  // As Reddit: unknown ids and things not saved are answered the same.
  Item* item = world.find(param(req, "id"));
  if (item != nullptr && item->saved) {
    item->saved = false;
    item->saved_at = 0;
    world.changed();
  }
  send_json(res, 200, json::object());
}

void unhide(World& world, const AccessToken&, const httplib::Request& req, httplib::Response& res) {
  const std::string ids = param(req, "id");
  std::size_t start = 0;
  while (start <= ids.size()) {
    const std::size_t end = ids.find(',', start);
    Item* item = world.find(ids.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (item != nullptr && item->hidden) {
      item->hidden = false;
      item->hidden_at = 0;
      world.changed();
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  send_json(res, 200, json::object());
}

}  // namespace

void add_trace_routes(httplib::Server& server, Worlds& worlds) {
  server.Get(R"(/user/([^/]+)/(upvoted|downvoted|saved|hidden)/?)", route(worlds, "history", trace_listing));
  server.Post("/api/vote/?", with_form_body(route(worlds, "vote", vote)));
  server.Post("/api/unsave/?", with_form_body(route(worlds, "save", unsave)));
  server.Post("/api/unhide/?", with_form_body(route(worlds, "report", unhide)));
}

}  // namespace tidora::sandbox

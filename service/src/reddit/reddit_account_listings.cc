// RedditAccount's history load: the listing walks and the merge of several orders past Reddit's
// cap, and a load read in parts while it runs.
#include "net/http_client.h"
#include "reddit/own_listings.h"
#include "reddit/reddit_account.h"
#include "reddit/traces.h"

namespace tidora::service::reddit {
namespace {

using nlohmann::json;

// Deleted items still count towards Reddit's cap but are not shown, so a listing that comes close
// to the cap may have been cut.
constexpr int kNearCap = RedditAccount::kListingCap - 100;

}  // namespace

// A count and not a flag, because several loads may run at once. Before its first send, remove()
// waits on `listing_cv_` until the count is back at zero.
void RedditAccount::begin_listing() {
  std::lock_guard lock(listing_mu_);
  ++listings_running_;
}

// Must follow each begin_listing() exactly once: a count left above zero would keep remove()
// waiting for good.
void RedditAccount::end_listing() {
  std::lock_guard lock(listing_mu_);
  --listings_running_;
  listing_cv_.notify_all();
}

// Follows Reddit's `after` cursor for at most `pages` requests. `ended` turns true only when
// Reddit has no more to give, and stays false when the page limit stops the walk: with limit 100
// and pages 3, at most 300 children are read. On an error the items collected so far are dropped,
// though pages already handed to `load` stay there. An empty `trace_kind` means the account's own
// items.
Result<std::vector<json>> RedditAccount::walk_listing(const std::string& username, const std::string& path,
                                                      const std::string& sort, int limit, int pages, bool* ended,
                                                      HistoryLoad* load, const std::string& trace_kind) {
  std::vector<json> items;
  std::string after;
  *ended = false;
  for (int page = 0; page < pages; ++page) {
    // Every order but "new" is asked for over all time, since older items are what those walks are
    // for.
    std::string query = "/user/" + net::form_encode(username) + "/" + path + "?sort=" + sort +
                        (sort == "new" ? "" : "&t=all") + "&limit=" + std::to_string(limit) + "&show=all";
    if (!after.empty()) query += "&after=" + net::form_encode(after);
    auto res = client_.get(query);
    if (!res.is_ok()) return res.status();
    if (res->status == 403) {
      return Status::error(
          ErrorKind::kUnauthorized,
          "Reddit did not let Tidora read your history. Sign in to Reddit again and allow access to your history.");
    }
    if (res->status == 404)
      return Status::error(ErrorKind::kNotFound, "Reddit does not know the user u/" + username + ".");
    if (res->status != 200) {
      return upstream_error("Reddit could not list your items (HTTP " + std::to_string(res->status) +
                            "); try again shortly.");
    }
    // Parsing without exceptions gives a discarded value for a broken body; is_object() is false
    // for it, so it ends in the error below.
    auto body = json::parse(res->body, nullptr, false);
    if (!body.is_object() || !body.contains("data") || !body["data"].is_object()) {
      return upstream_error("Reddit sent a listing Tidora could not read; try again shortly.");
    }
    const json& data = body["data"];
    // value() returns a copy, and the const reference keeps that copy alive while the page is
    // read.
    const json& children = data.value("children", json::array());
    std::vector<json> page_items;
    for (const auto& child : children) {
      ItemFacts facts;
      auto item = trace_kind.empty() ? map_item(child, username, &facts) : map_trace(child, username, trace_kind);
      if (!item) continue;
      // edit() looks these facts up by id to turn down an item that cannot be edited before it
      // sends anything. Traces leave none.
      if (trace_kind.empty()) facts_.put((*item)["id"].get<std::string>(), facts);
      // The reader's copy goes without `createdUtc`. It has to be made before the item is moved
      // into `items`, which keeps the field.
      if (load) {
        json shown = *item;
        shown.erase("createdUtc");
        page_items.push_back(std::move(shown));
      }
      items.push_back(std::move(*item));
    }
    // Handed over before the end is judged, so the last page reaches the reader too.
    if (load) load->add_page(std::move(page_items));
    // A null `after` is not a string and so ends the walk. An empty page ends it even if a cursor
    // came along.
    if (!data.contains("after") || !data["after"].is_string() || children.empty()) {
      *ended = true;
      break;
    }
    after = data["after"].get<std::string>();
  }
  return items;
}

// Walks each trace listing in "new" order and sums up per kind in `summary`. Listings that share a
// kind add up: 40 items and then 10 give a count of 50. The first walk that fails fails the whole.
Result<std::vector<json>> RedditAccount::load_traces(const std::string& username, int limit, int pages,
                                                     HistoryLoad* load, json* summary) {
  std::vector<json> items;
  for (const TraceListing& listing : kTraceListings) {
    bool ended = false;
    auto found = walk_listing(username, listing.path, "new", limit, pages, &ended, load, listing.kind);
    if (!found.is_ok()) return found.status();
    json& kind = (*summary)[listing.kind];
    if (kind.is_null()) kind = {{"count", 0}, {"capReached", false}};
    kind["count"] = kind["count"].get<size_t>() + found->size();
    // Judged for each listing by itself, not for the sum; once set, it stays set for the kind.
    if (static_cast<int>(found->size()) >= kNearCap) kind["capReached"] = true;
    for (auto& item : *found) items.push_back(std::move(item));
  }
  return items;
}

// Reads a load that a call of items() with the same id is filling page by page.
Result<json> RedditAccount::history_part(const std::string& load_id, size_t from, std::chrono::milliseconds wait) {
  auto load = loads_.find(load_id, wait);
  if (!load) return Status::error(ErrorKind::kNotFound, "Tidora has no history load " + load_id + " in progress.");
  // Never answered empty-handed while the load runs: a reader waits for the next page.
  return load->part(from, kLongestPart, wait);
}

Result<json> RedditAccount::items(const std::string& type, int limit, int pages, const std::string& load_id) {
  // A type without a listing of its own is loaded as the overview.
  const OwnListing* listing = own_listing(type);
  const std::string path = listing ? listing->path : "overview";
  auto name = tokens_.username();
  if (!name) return Status::error(ErrorKind::kUnauthorized, "Sign in to Reddit before loading items.");
  std::shared_ptr<HistoryLoad> load = load_id.empty() ? nullptr : loads_.open(load_id);
  begin_listing();
  // Ends the listing and finishes the load on every way out, exceptions included. The preset error
  // is what a reader gets if load_items() throws; a normal return clears or replaces it. The
  // sign-in check stands before this, when there is nothing to end yet.
  struct Guard {
    RedditAccount* self;
    HistoryLoad* load;
    std::optional<std::string> error = "The history load ended before it finished.";
    ~Guard() {
      self->end_listing();
      if (load) load->finish(error);
    }
  } guard{this, load.get()};
  auto result = load_items(*name, path, limit, pages, load.get());
  if (result.is_ok()) {
    guard.error.reset();
  } else {
    guard.error = result.status().message();
  }
  return result;
}

// Gathers in a fixed order: newest items, other orders if the cap is near, traces, the extension's
// part, then the merge. Any step that fails ends the load with its error.
Result<json> RedditAccount::load_items(const std::string& username, const std::string& path, int limit, int pages,
                                       HistoryLoad* load) {
  const std::optional<std::string> name = username;

  bool ended = false;
  auto newest = walk_listing(*name, path, "new", limit, pages, &ended, load);
  if (!newest.is_ok()) return newest.status();
  bool capped = static_cast<int>(newest->size()) >= kNearCap;
  std::vector<json> all = std::move(*newest);
  auto add = [&all](std::vector<json>& more) {
    for (auto& item : more) all.push_back(std::move(item));
  };
  // Older items beyond the cap still show up in other orders: the top and controversial lists
  // and, for the overview, the separately capped comment and post lists.
  auto other_orders = [&](const std::string& listing, bool with_newest) -> Status {
    std::vector<std::string> sorts = {"top", "controversial"};
    // The overview's two lists have not been walked yet, so their newest items come first. For a
    // single listing the caller already has them.
    if (with_newest) {
      auto first = walk_listing(*name, listing, "new", limit, pages, &ended, load);
      if (!first.is_ok()) return first.status();
      bool near_cap = static_cast<int>(first->size()) >= kNearCap;
      add(*first);
      // A list well short of the cap is taken as whole, so its other orders are not asked for.
      if (!near_cap) return Status::ok();
    }
    for (const auto& sort : sorts) {
      auto more = walk_listing(*name, listing, sort, limit, pages, &ended, load);
      if (!more.is_ok()) return more.status();
      add(*more);
    }
    return Status::ok();
  };
  if (capped) {
    // Near the cap, the overview costs up to six more walks, two lists in three orders each; a
    // single listing costs two.
    if (path == "overview") {
      for (const char* listing : {"comments", "submitted"}) {
        if (auto s = other_orders(listing, true); !s.is_ok()) return s;
      }
    } else if (auto s = other_orders(path, false); !s.is_ok()) {
      return s;
    }
  }
  // The traces are walked before the inventory's part, and joined after it: the inventory marks
  // only the posts and comments it knows.
  json traces = json::object();
  std::vector<json> trace_items;
  if (path == "overview") {
    auto found = load_traces(*name, limit, pages, load, &traces);
    if (!found.is_ok()) return found.status();
    trace_items = std::move(*found);
  }
  json extension = json::object();
  if (extension_) {
    // `all` may hold the same item several times here, because the orders were appended without a
    // check.
    auto added = extension_(*name, own_listing_type(path), all, load);
    if (!added.is_ok()) return added.status();
    extension = std::move(*added);
  }
  // Joined before the merge, so the count below includes the traces.
  add(trace_items);
  auto merged = merge_newest_first(std::move(all));
  json out = {
      {"accountId", "reddit-live:" + *name}, {"username", *name}, {"count", merged.size()}, {"capReached", capped}};
  // A load read in parts has given its items there already.
  if (!load) out["items"] = std::move(merged);
  // The note gives the merged count, before the extension's keys and number come in.
  if (capped) {
    out["note"] = "Reddit lists at most 1000 items in each order, so Tidora merged several orders (" +
                  std::to_string(out["count"].get<size_t>()) +
                  " items). Items that appear in none of them cannot be loaded this way.";
  }
  if (!traces.empty()) out["traces"] = std::move(traces);
  // Written late, so a key of the extension replaces one of the same name above.
  for (auto& [key, value] : extension.items()) out[key] = value;
  // Set after the extension's keys so that it stands. With 1200 merged items and an `exportOnly`
  // of 300 the count is 1500. `merged` is still whole here, as it is moved out only without a
  // load.
  if (load) out["count"] = merged.size() + extension.value("exportOnly", size_t{0});
  return out;
}

}  // namespace tidora::service::reddit

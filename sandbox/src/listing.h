// A user's listings (/user/{name}/overview, /submitted, /comments) as Reddit builds them: one
// list per (path, sort, t), deleted items left out, at most 1000 entries, paged with after,
// before, count and limit. Pure functions over the items; the caller holds the World's lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "item.h"

namespace tidora::sandbox {

// Each (path, sort, t) list holds at most this many items.
inline constexpr std::size_t kListingCap = 1000;

enum class ListingPath { kOverview, kSubmitted, kComments };

struct ListingQuery {
  ListingPath path = ListingPath::kOverview;
  std::string sort;  // "new", "hot", "top" or "controversial"
  std::string t;     // "hour" … "all"; "all" unless sort is top or controversial
  int limit = 25;    // clamped to [1, 100]
  int count = 0;
  std::string after;
  std::string before;
};

// Reads the query parameters the way Reddit does: an unknown sort or t falls back to the
// default, a limit that is not a number to 25, and a number out of range is clamped.
// `param` gives a parameter's value or "" when absent.
ListingQuery parse_listing_query(ListingPath path, const std::function<std::string(const std::string&)>& param);

struct ListingPage {
  std::vector<const Item*> children;
  std::string after;   // "" = null
  std::string before;  // "" = null
};

// The page of `own` that `query` asks for at time `now`. A cursor that names a known thing
// which is not in the list (for example one just deleted) gives an empty page; a cursor that
// names nothing known is ignored, as Reddit ignores it. `known` says whether a fullname exists.
ListingPage listing_page(const std::vector<Item>& own, const ListingQuery& query, double now,
                         const std::function<bool(const std::string&)>& known);

// Reddit's Listing envelope: {"kind": "Listing", "data": {after, before, dist, modhash,
// geo_filter, children}}.
nlohmann::json listing_json(const std::vector<const Item*>& children, const std::string& after,
                            const std::string& before);

}  // namespace tidora::sandbox

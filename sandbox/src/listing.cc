/*
 * Turns request parameters into a checked query, picks and sorts a user's items for it, cuts one
 * page around a cursor, and wraps that page as JSON. The list is rebuilt from the items on each
 * call, so a cursor is looked up by name in the current order instead of being kept as an offset.
 * Pages hold pointers into the caller's vector, which must stay unchanged until listing_json has
 * read them.
 */
#include "listing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tidora::sandbox {
namespace {

bool one_of(const std::string& v, std::initializer_list<const char*> options) {
  for (const char* o : options)
    if (v == o) return true;
  return false;
}

double hot(const Item& item) {
  const int s = item.score();
  const double order = std::log10(std::max(std::abs(s), 1));
  const double sign = s > 0 ? 1 : (s < 0 ? -1 : 0);
  return sign * order + (item.created_utc - 1134028003) / 45000.0;
}

// Many evenly split votes rank highest, because the exponent is the smaller side over the larger:
// 10 up and 10 down give 20^1 = 20, while 100 up and 10 down give 110^0.1, about 1.6.
double controversy(const Item& item) {
  const int ups = item.ups, downs = item.downs;
  if (ups <= 0 || downs <= 0) return 0;
  const double magnitude = ups + downs;
  const double balance = ups > downs ? static_cast<double>(downs) / ups : static_cast<double>(ups) / downs;
  return std::pow(magnitude, balance);
}

double sort_key(const Item& item, const std::string& sort) {
  if (sort == "top") return item.score();
  if (sort == "hot") return hot(item);
  if (sort == "controversial") return controversy(item);
  return item.created_utc;
}

double window_seconds(const std::string& t) {
  if (t == "hour") return 3600;
  if (t == "day") return 86400;
  if (t == "week") return 7 * 86400;
  if (t == "month") return 30 * 86400;
  if (t == "year") return 365 * 86400;
  // Covers "all" and unknown names; capped applies a window only when the span is positive.
  return -1;
}

// One capped list of one kind (or both), sorted best first.
std::vector<const Item*> capped(const std::vector<Item>& own, const ListingQuery& q, double now, bool comments,
                                bool posts) {
  const double span = window_seconds(q.t);
  std::vector<const Item*> list;
  for (const Item& item : own) {
    if (item.deleted) continue;
    if (item.kind == Kind::kComment ? !comments : !posts) continue;
    if (span > 0 && item.created_utc < now - span) continue;
    list.push_back(&item);
  }
  // Equal keys put the newer item first, and items equal in both keep their order in own, so
  // repeated requests over the same items page through one fixed order.
  std::stable_sort(list.begin(), list.end(), [&](const Item* a, const Item* b) {
    const double ka = sort_key(*a, q.sort), kb = sort_key(*b, q.sort);
    if (ka != kb) return ka > kb;
    return a->created_utc > b->created_utc;
  });
  if (list.size() > kListingCap) list.resize(kListingCap);
  return list;
}

}  // namespace

ListingQuery parse_listing_query(ListingPath path, const std::function<std::string(const std::string&)>& param) {
  ListingQuery q;
  q.path = path;
  q.sort = param("sort");
  if (!one_of(q.sort, {"new", "hot", "top", "controversial"})) {
    q.sort = path == ListingPath::kSubmitted ? "hot" : "new";
  }
  q.t = param("t");
  // Tests q.sort after its fallback, so the sort must be settled first: t=week with sort=new
  // becomes "all".
  if (!one_of(q.t, {"hour", "day", "week", "month", "year", "all"}) ||
      !(q.sort == "top" || q.sort == "controversial")) {
    q.t = "all";
  }
  const std::string limit = param("limit");
  if (!limit.empty()) {
    char* end = nullptr;
    long value = std::strtol(limit.c_str(), &end, 10);
    if (end != limit.c_str() && *end == '\0') q.limit = static_cast<int>(std::clamp(value, 1L, 100L));
  }
  const std::string count = param("count");
  if (!count.empty()) {
    char* end = nullptr;
    long value = std::strtol(count.c_str(), &end, 10);
    // listing_page only checks whether count is above zero, to decide on the link back.
    if (end != count.c_str() && *end == '\0' && value > 0) q.count = static_cast<int>(std::min(value, 1000000L));
  }
  q.after = param("after");
  q.before = param("before");
  return q;
}

ListingPage listing_page(const std::vector<Item>& own, const ListingQuery& q, double now,
                         const std::function<bool(const std::string&)>& known) {
  std::vector<const Item*> list;
  if (q.path == ListingPath::kOverview) {
    // The overview merges the separately capped comment and post lists, then caps the result.
    auto comments = capped(own, q, now, true, false);
    auto posts = capped(own, q, now, false, true);
    list.reserve(comments.size() + posts.size());
    // std::merge needs both inputs sorted by this very order, so the comparison must stay the same
    // as the one in capped. On a full tie the comment comes before the post.
    std::merge(comments.begin(), comments.end(), posts.begin(), posts.end(), std::back_inserter(list),
               [&](const Item* a, const Item* b) {
                 const double ka = sort_key(*a, q.sort), kb = sort_key(*b, q.sort);
                 if (ka != kb) return ka > kb;
                 return a->created_utc > b->created_utc;
               });
    if (list.size() > kListingCap) list.resize(kListingCap);
  } else {
    list = capped(own, q, now, q.path == ListingPath::kComments, q.path == ListingPath::kSubmitted);
  }

  auto position = [&](const std::string& name) -> long {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i]->fullname() == name) return static_cast<long>(i);
    return -1;
  };
  const std::size_t limit = static_cast<std::size_t>(q.limit);
  ListingPage page;
  // A cursor that names nothing known is dropped, so the listing starts from the top.
  const bool backward = q.after.empty() && !q.before.empty() && known(q.before);
  if (!backward) {
    std::size_t from = 0;
    if (!q.after.empty() && known(q.after)) {
      long at = position(q.after);
      if (at < 0) return page;  // the cursor left the list: an empty page, as Reddit gives
      from = static_cast<std::size_t>(at) + 1;
    }
    // With 60 items, a limit of 25 and after at index 24, the page covers 25 to 49 and item 49
    // becomes the next after. A cursor on the last item gives from = 60 and an empty page.
    std::size_t to = std::min(list.size(), from + limit);
    page.children.assign(list.begin() + static_cast<long>(std::min(from, list.size())),
                         list.begin() + static_cast<long>(to));
    if (!page.children.empty()) {
      if (to < list.size()) page.after = page.children.back()->fullname();
      if (q.count > 0) page.before = page.children.front()->fullname();
    }
  } else {
    long at = position(q.before);
    if (at < 0) return page;
    const std::size_t to = static_cast<std::size_t>(at);
    // The cursor's own item is left out: before at index 50 with a limit of 25 gives 25 to 49, and
    // index 10 gives 0 to 9. The test keeps the unsigned subtraction from wrapping.
    std::size_t from = to > limit ? to - limit : 0;
    page.children.assign(list.begin() + static_cast<long>(from), list.begin() + static_cast<long>(to));
    if (!page.children.empty()) {
      if (from > 0) page.before = page.children.front()->fullname();
      if (q.count > 0) page.after = page.children.back()->fullname();
    }
  }
  return page;
}

nlohmann::json listing_json(const std::vector<const Item*>& children, const std::string& after,
                            const std::string& before) {
  nlohmann::json kids = nlohmann::json::array();
  for (const Item* item : children) kids.push_back(item_thing(*item));
  return {{"kind", "Listing"},
          {"data",
           {{"after", after.empty() ? nlohmann::json(nullptr) : nlohmann::json(after)},
            {"before", before.empty() ? nlohmann::json(nullptr) : nlohmann::json(before)},
            {"dist", children.size()},
            {"modhash", ""},
            {"geo_filter", ""},
            {"children", std::move(kids)}}}};
}

}  // namespace tidora::sandbox

// The account's own listings on Reddit, one row each: the word /api/reddit/items takes for it
// (`type`) and Reddit's path below /user/NAME/. The overview ("all") is walked as its comments and
// its posts, which Reddit caps separately. A listing of one's own items is one row here (and its
// route in the sandbox, sandbox/src/api_routes.cc). Pure.
#pragma once

#include <string_view>

namespace tidora::service::reddit {

struct OwnListing {
  const char* type;  // all, post, comment
  const char* path;  // overview, submitted, comments
};

inline constexpr OwnListing kOwnListings[] = {{"all", "overview"}, {"post", "submitted"}, {"comment", "comments"}};

// The listing of `type`, or null for a word no listing has.
inline const OwnListing* own_listing(std::string_view type) {
  for (const auto& listing : kOwnListings) {
    if (type == listing.type) return &listing;
  }
  return nullptr;
}

// The `type` of the listing at `path`; "all" for the overview and any path not in the table.
inline const char* own_listing_type(std::string_view path) {
  for (const auto& listing : kOwnListings) {
    if (path == listing.path) return listing.type;
  }
  return "all";
}

}  // namespace tidora::service::reddit

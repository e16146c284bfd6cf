// The account's traces on Reddit: its votes, the things it saved and the posts it hid, as the
// page loads them beside its posts and comments. Each is an item of its own kind (`vote`,
// `saved`, `hidden`) keyed `<kind>:<fullname>`, so a thing the account both voted on and saved is
// two items, and an own post it saved stays a post as well. Pure.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tidora::service::reddit {

// One listing a trace kind is read from: the kind and the listing's path under /user/{name}/.
struct TraceListing {
  const char* kind;
  const char* path;
};
inline constexpr TraceListing kTraceListings[] = {
    {"vote", "upvoted"}, {"vote", "downvoted"}, {"saved", "saved"}, {"hidden", "hidden"}};

// A child of a trace listing (or of /api/info, read back for a trace the export named) as the
// page's item of `kind`; nothing for a child that is not a comment or post. `createdUtc` is added
// as a sort key, as map_item adds it.
std::optional<nlohmann::json> map_trace(const nlohmann::json& child, const std::string& username,
                                        const std::string& kind);

// The trace's item id, "<kind>:<fullname>".
std::string trace_id(const std::string& kind, const std::string& fullname);

// Whether Reddit still holds the trace, read from the thing's `likes`, `saved` or `hidden`.
bool trace_holds(const nlohmann::json& data, const std::string& kind);

}  // namespace tidora::service::reddit

/*
 * Reads a batch of imported items back and settles a state for each asked name. hydrate_batch
 * reduces the names to the things under them, fetches those, has sort_read_back match the answer
 * to the names, and records the result in the store before returning it. Items and traces take
 * separate paths: an item is judged by its author and deletion, a trace by whether the fetched
 * thing still shows it. AccountReads::reader picks the user name and read function for an account.
 */
#include "inventory/hydrator.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/ascii_case.h"
#include "reddit/items.h"
#include "reddit/traces.h"

namespace tidora::service::inventory {
namespace {

using nlohmann::json;

// Cast to unsigned char because tolower is undefined for negative char values other than EOF.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A trace's inventory key, "<kind>:<fullname>": its kind and the thing, or nothing for an item of
// the person's own.
std::optional<std::pair<std::string, std::string>> trace_key(const std::string& name) {
  // Split at the first colon: "vote:t1_abc" gives "vote" and "t1_abc", while a plain "t1_abc" has
  // no colon and is an item.
  const auto colon = name.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return std::make_pair(name.substr(0, colon), name.substr(colon + 1));
}

// A trace read back: live while Reddit still shows it on the thing, else missing (undone since the
// export, or the thing is gone).
ReadBack trace_read_back(const std::string& name, const std::string& kind, const json* child,
                         const std::string& username) {
  // A null child means the answer held no such thing. Indexing "data" on a const object needs the
  // key to exist, which holds because sort_read_back only keeps children whose data is an object.
  if (child == nullptr || !reddit::trace_holds((*child)["data"], kind)) return {name, "missing", ""};
  auto item = reddit::map_trace(*child, username, kind);
  if (!item) return {name, "missing", ""};
  ReadBack read;
  read.fullname = name;
  read.state = "live";
  // Must be read before the erase below, which takes the time out of the stored JSON.
  read.created_utc = static_cast<std::int64_t>(item->value("createdUtc", 0.0));
  item->erase("createdUtc");
  (*item)["origin"] = "export";
  read.item_json = item->dump(-1, ' ', false, json::error_handler_t::replace);
  return read;
}

}  // namespace

std::vector<std::string> things_to_read(const std::vector<std::string>& asked) {
  std::vector<std::string> things;
  for (const auto& name : asked) {
    const auto key = trace_key(name);
    const std::string thing = key ? key->second : name;
    // Keeps the order of first asking: "vote:t1_a", "saved:t1_a" and "t1_a" together give one
    // "t1_a". The search is linear, which suits batches of the size of kInfoBatch.
    if (std::find(things.begin(), things.end(), thing) == things.end()) things.push_back(thing);
  }
  return things;
}

std::vector<ReadBack> sort_read_back(const std::vector<std::string>& asked, const json& children,
                                     const std::string& username) {
  std::unordered_map<std::string, ReadBack> found;
  std::unordered_map<std::string, const json*> things;
  if (children.is_array()) {
    for (const auto& child : children) {
      if (child.is_object() && child.contains("data") && child["data"].is_object()) {
        // Filled before map_item can skip the child, so a trace finds its thing whoever wrote it.
        // The pointers lead into `children`, which must stay unchanged until the traces are looked
        // up below.
        things[child["data"].value("name", std::string())] = &child;
      }
      reddit::ItemFacts facts;
      auto item = reddit::map_item(child, username, &facts);
      if (!item) continue;
      const json& data = child["data"];
      const std::string author = data.value("author", std::string());
      ReadBack read;
      read.fullname = (*item)["id"].get<std::string>();
      // Tested before the author, since "[deleted]" would not match the user name and the item
      // would be called foreign.
      if (facts.deleted || author == "[deleted]") {
        read.state = "deleted";
      } else if (!same_name(author, username)) {
        read.state = "foreign";
      } else {
        read.state = "live";
        read.created_utc = static_cast<std::int64_t>(item->value("createdUtc", 0.0));
        // Kept as the history load sends it: the sort key goes to its own column.
        item->erase("createdUtc");
        (*item)["origin"] = "export";
        // Invalid UTF-8 is replaced instead of making dump throw, so one bad text cannot stop the
        // batch.
        read.item_json = item->dump(-1, ' ', false, json::error_handler_t::replace);
      }
      found[read.fullname] = std::move(read);
    }
  }
  std::vector<ReadBack> out;
  out.reserve(asked.size());
  // Gives one result for each asked name, in the order asked. Children nobody asked for are
  // dropped, and an answer that is not an array leaves every name missing.
  for (const auto& name : asked) {
    if (const auto key = trace_key(name)) {
      auto thing = things.find(key->second);
      out.push_back(trace_read_back(name, key->first, thing == things.end() ? nullptr : thing->second, username));
      continue;
    }
    auto it = found.find(name);
    if (it != found.end()) {
      out.push_back(std::move(it->second));
    } else {
      out.push_back({name, "missing", ""});
    }
  }
  return out;
}

Result<std::vector<ReadBack>> hydrate_batch(InventoryStore& store, const ReadInfo& read_info,
                                            const std::string& account, const std::string& username,
                                            const std::vector<std::string>& fullnames, const std::string& now,
                                            bool background) {
  // Traces are read by the thing under them; a thing under two traces is asked for once.
  auto children = read_info(things_to_read(fullnames), background);
  // A failed request returns before anything is sorted or recorded, so it is never mistaken for
  // missing items.
  if (!children.is_ok()) return children.status();
  auto reads = sort_read_back(fullnames, *children, username);
  // The reads are handed back only once the store has taken them; a failed write returns its
  // status instead.
  if (auto s = store.record_reads(account, reads, now); !s.is_ok()) return s;
  return reads;
}

std::optional<std::pair<std::string, ReadInfo>> AccountReads::reader(const std::string& account) const {
  // When reader_of is set its answer is final, even when empty. Otherwise the one signed-in user
  // serves, and only if their account_key equals the asked account, so items are not judged
  // against another person's name.
  if (reader_of) return reader_of(account);
  auto user = username ? username() : std::nullopt;
  if (!user || account_key(*user) != account) return std::nullopt;
  return std::make_pair(*user, read_info);
}

}  // namespace tidora::service::inventory

// Items: Reddit's listing records mapped to the UI's items, and what the service remembers about
// each item (ItemFacts) to know, without asking Reddit, whether an edit can ever apply. Pure.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tidora::service::reddit {

struct ItemFacts {
  bool is_post = false;
  bool is_self = true;
  std::string post_kind;  // "link", "image", "video", "gallery" for non-text posts
  bool deleted = false;
  bool removed = false;
};

// Maps one listing child ({"kind": "t1"|"t3", "data": {...}}) to an item of `username`; nothing
// for a child of another kind or without a fullname.
std::optional<nlohmann::json> map_item(const nlohmann::json& child, const std::string& username, ItemFacts* facts);

// Why Reddit can never apply an edit to an item with these facts, as the `error` text; nothing
// when the edit may apply.
std::optional<std::string> not_editable_reason(const ItemFacts& facts);

// True for a Reddit comment or post fullname (t1_… or t3_…).
bool is_thing_id(const std::string& text);

// Items newest first, one per fullname (the first seen wins).
std::vector<nlohmann::json> merge_newest_first(std::vector<nlohmann::json> items);

// What the service knows about items it has listed, edited or deleted. Thread-safe.
class FactsCache {
 public:
  void put(const std::string& fullname, const ItemFacts& facts);
  std::optional<ItemFacts> get(const std::string& fullname);
  void mark_deleted(const std::string& fullname);

 private:
  std::mutex mu_;
  std::map<std::string, ItemFacts> facts_;
};

}  // namespace tidora::service::reddit

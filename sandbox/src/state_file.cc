#include "state_file.h"

#include <algorithm>
#include <optional>
#include <set>

namespace tidora::sandbox {
namespace {

using nlohmann::json;

constexpr const char* kFormat = "tidora-reddit-sandbox-state";
// load_state() takes exactly this number and converts no other, so raising it makes existing files
// be refused.
constexpr int kVersion = 1;

// One member carries both fields: the time when edited_at is set, else the bare flag. load_state()
// tells them apart by JSON type: 1700000000 sets edited_at and clears edited_true, while true does
// the reverse.
json edited_json(const Item& item) {
  if (item.edited_at > 0) return item.edited_at;
  return item.edited_true;
}

// Compares just the fields a state file carries. To persist another field, add it here, in
// state_json() and in the loading code; otherwise a change to it alone is not saved.
bool differs(const Item& now, const Item& seed) {
  return now.body != seed.body || now.edited_at != seed.edited_at || now.edited_true != seed.edited_true ||
         now.deleted != seed.deleted;
}

// Reads member `name` of `object` into *out when it has the wanted JSON type; false otherwise.
bool get_string(const json& object, const char* name, std::string* out) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return false;
  *out = it->get<std::string>();
  return true;
}

bool get_number(const json& object, const char* name, double* out) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return false;
  *out = it->get<double>();
  return true;
}

bool get_bool(const json& object, const char* name, bool* out) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return false;
  *out = it->get<bool>();
  return true;
}

// On failure *out may hold the scopes read before the bad entry, so callers give up the whole
// grant.
bool get_scopes(const json& object, std::vector<std::string>* out) {
  auto it = object.find("scopes");
  if (it == object.end() || !it->is_array()) return false;
  out->clear();
  for (const json& s : *it) {
    if (!s.is_string()) return false;
    out->push_back(s.get<std::string>());
  }
  return true;
}

// The members of `object` named `name` as an array of objects, or nullptr when it is not one.
const json* object_array(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_array()) return nullptr;
  for (const json& entry : *it) {
    if (!entry.is_object()) return nullptr;
  }
  // An empty array gives a valid pointer, so "no codes" passes where a missing member does not.
  // The pointer leads into `object` and must not outlive it.
  return &*it;
}

// The first bad entry ends the read with *out partly filled, so the caller must discard it on
// false; load_state() does so with its local snapshot. A code or token listed twice keeps its last
// entry.
bool parse_oauth(const json& state, OAuthSnapshot* out) {
  const json* codes = object_array(state, "codes");
  const json* refresh = object_array(state, "refresh_tokens");
  const json* access = object_array(state, "access_tokens");
  if (!codes || !refresh || !access) return false;
  for (const json& c : *codes) {
    std::string code;
    AuthCode grant;
    if (!get_string(c, "code", &code) || !get_string(c, "client_id", &grant.client_id) ||
        !get_string(c, "redirect_uri", &grant.redirect_uri) || !get_scopes(c, &grant.scopes) ||
        !get_bool(c, "permanent", &grant.permanent) || !get_number(c, "expires_at", &grant.expires_at)) {
      return false;
    }
    out->codes[code] = std::move(grant);
  }
  for (const json& r : *refresh) {
    std::string token;
    RefreshGrant grant;
    if (!get_string(r, "token", &token) || !get_string(r, "client_id", &grant.client_id) ||
        !get_scopes(r, &grant.scopes)) {
      return false;
    }
    out->refresh[token] = std::move(grant);
  }
  for (const json& a : *access) {
    std::string token;
    AccessToken t;
    if (!get_string(a, "token", &token) || !get_string(a, "client_id", &t.client_id) ||
        !get_string(a, "refresh_token", &t.refresh_token) || !get_scopes(a, &t.scopes) ||
        !get_number(a, "expires_at", &t.expires_at)) {
      return false;
    }
    out->access[token] = std::move(t);
  }
  return true;
}

// An item's saved changes, checked for shape but not yet matched to the history.
struct ItemChange {
  std::string name;
  std::optional<std::string> body;  // none: the seed's text
  json edited;
  bool deleted = false;
};

bool parse_items(const json& state, std::vector<ItemChange>* out) {
  const json* items = object_array(state, "own");
  if (!items) return false;
  for (const json& i : *items) {
    ItemChange change;
    auto edited = i.find("edited");
    std::string body;
    // An absent body is legal and leaves the optional empty; a body that is present must be a
    // string, so null refuses the file.
    if (i.contains("body")) {
      if (!get_string(i, "body", &body)) return false;
      change.body = std::move(body);
    }
    if (!get_string(i, "name", &change.name) || !get_bool(i, "deleted", &change.deleted) || edited == i.end() ||
        !(edited->is_boolean() || edited->is_number())) {
      return false;
    }
    change.edited = *edited;
    out->push_back(std::move(change));
  }
  return true;
}

bool refuse(std::string* why, std::string reason) {
  *why = std::move(reason);
  return false;
}

}  // namespace

json state_json(const World& world) {
  const double now = world.now();
  json own = json::array();
  for (std::size_t i = 0; i < world.history.own.size(); ++i) {
    const Item& item = world.history.own[i];
    const Item* seed = i < world.seed.own.size() ? &world.seed.own[i] : nullptr;
    if (seed && !differs(item, *seed)) continue;
    json entry = {{"name", item.fullname()}, {"edited", edited_json(item)}, {"deleted", item.deleted}};
    // A text the seed already has is not written again: most deleted items keep theirs.
    if (!seed || item.body != seed->body) entry["body"] = item.body;
    own.push_back(std::move(entry));
  }
  // Traces undone (or made) since the seed, on own and other people's things alike.
  json traces = json::array();
  const auto add_traces = [&](const std::vector<Item>& items, const std::vector<Item>& seeds) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      if (i < seeds.size() && item.vote == seeds[i].vote && item.saved == seeds[i].saved &&
          item.hidden == seeds[i].hidden) {
        continue;
      }
      traces.push_back({{"name", item.fullname()},
                        {"vote", item.vote},
                        {"saved", item.saved},
                        {"hidden", item.hidden},
                        {"at", {item.voted_at, item.saved_at, item.hidden_at}}});
    }
  };
  add_traces(world.history.own, world.seed.own);
  add_traces(world.history.foreign, world.seed.foreign);
  const OAuthSnapshot oauth = world.oauth.snapshot();
  json codes = json::array(), refresh = json::array(), access = json::array();
  for (const auto& [code, c] : oauth.codes) {
    if (c.expires_at <= now) continue;
    codes.push_back({{"code", code},
                     {"client_id", c.client_id},
                     {"redirect_uri", c.redirect_uri},
                     {"scopes", c.scopes},
                     {"permanent", c.permanent},
                     {"expires_at", c.expires_at}});
  }
  for (const auto& [token, r] : oauth.refresh) {
    refresh.push_back({{"token", token}, {"client_id", r.client_id}, {"scopes", r.scopes}});
  }
  for (const auto& [token, a] : oauth.access) {
    if (a.expires_at <= now) continue;
    access.push_back({{"token", token},
                      {"client_id", a.client_id},
                      {"refresh_token", a.refresh_token},
                      {"scopes", a.scopes},
                      {"expires_at", a.expires_at}});
  }
  json discord_deleted = json::array();
  for (const DiscordMessage& m : world.discord.messages) {
    if (m.deleted) discord_deleted.push_back(m.id);
  }
  return {{"format", kFormat},
          {"version", kVersion},
          {"seed", world.options.seed},
          {"items", world.options.items},
          {"user", world.options.user},
          {"history_end", world.history_end},
          {"own", std::move(own)},
          {"traces", std::move(traces)},
          {"codes", std::move(codes)},
          {"refresh_tokens", std::move(refresh)},
          {"access_tokens", std::move(access)},
          {"discord_deleted", std::move(discord_deleted)}};
}

bool load_state(const std::string& text, World& world, std::string* why) {
  const json state = json::parse(text, nullptr, false);
  if (state.is_discarded() || !state.is_object()) return refuse(why, "it is not JSON");
  std::string format, user;
  if (!get_string(state, "format", &format) || format != kFormat) {
    return refuse(why, "it is not a sandbox state file");
  }
  auto version = state.find("version");
  if (version == state.end() || !version->is_number_integer() || version->get<long long>() != kVersion) {
    return refuse(why, "it is of another version");
  }
  const Options& o = world.options;
  auto seed = state.find("seed");
  if (seed == state.end() || !seed->is_number_unsigned() || seed->get<std::uint64_t>() != o.seed) {
    return refuse(why, "it was made with another seed (this sandbox has " + std::to_string(o.seed) + ")");
  }
  auto items = state.find("items");
  if (items == state.end() || !items->is_number_integer() || items->get<long long>() != o.items) {
    return refuse(why, "it was made with another item count (this sandbox has " + std::to_string(o.items) + ")");
  }
  if (!get_string(state, "user", &user) || user != o.user) {
    return refuse(why, "it was made for another user (this sandbox has " + o.user + ")");
  }
  auto end = state.find("history_end");
  if (end == state.end() || !end->is_number_integer()) return refuse(why, "it has no history end");
  const std::int64_t history_end = end->get<std::int64_t>();
  // A history whose end was not chosen keeps the end it was made with, so a demo resumed on a
  // later day still sees the items it started with.
  if (o.history_end_utc > 0 && history_end != o.history_end_utc) {
    return refuse(why, "it was made with another history end");
  }

  std::vector<ItemChange> changes;
  OAuthSnapshot oauth;
  const json* discord_deleted = state.contains("discord_deleted") ? &state["discord_deleted"] : nullptr;
  if (!parse_items(state, &changes) || !parse_oauth(state, &oauth) || !discord_deleted ||
      !discord_deleted->is_array()) {
    return refuse(why, "it is damaged");
  }

  if (history_end != world.history_end) {
    world.history_end = history_end;
    world.reset();
  }
  auto fail = [&](std::string reason) {
    world.reset();
    return refuse(why, std::move(reason));
  };
  for (const ItemChange& change : changes) {
    Item* item = world.find(change.name);
    if (item == nullptr || item->author != o.user) return fail("it names an item this seed does not have");
    if (change.body) item->body = *change.body;
    item->edited_true = change.edited.is_boolean() && change.edited.get<bool>();
    item->edited_at = change.edited.is_number() ? change.edited.get<double>() : 0;
    item->deleted = change.deleted;
  }
  std::set<std::string> deleted;
  for (const json& id : *discord_deleted) {
    if (!id.is_string()) return fail("it is damaged");
    deleted.insert(id.get<std::string>());
  }
  std::size_t matched = 0;
  for (DiscordMessage& m : world.discord.messages) {
    if (deleted.count(m.id)) {
      m.deleted = true;
      ++matched;
    }
  }
  if (matched != deleted.size()) return fail("it names a Discord message this seed does not have");
  // Traces came later: a file written before them has none, and its traces are the seed's.
  if (auto traces = state.find("traces"); traces != state.end()) {
    if (!traces->is_array()) return fail("it is damaged");
    for (const json& t : *traces) {
      std::string name;
      if (!t.is_object() || !get_string(t, "name", &name)) return fail("it is damaged");
      Item* item = world.find(name);
      if (item == nullptr) return fail("it names an item this seed does not have");
      const auto flag = [&](const char* key) { return t.contains(key) && t[key].is_boolean() && t[key].get<bool>(); };
      item->vote = t.contains("vote") && t["vote"].is_number_integer() ? std::clamp(t["vote"].get<int>(), -1, 1) : 0;
      item->saved = flag("saved");
      item->hidden = flag("hidden");
      if (auto at = t.find("at"); at != t.end() && at->is_array() && at->size() == 3) {
        item->voted_at = (*at)[0].is_number() ? (*at)[0].get<double>() : 0;
        item->saved_at = (*at)[1].is_number() ? (*at)[1].get<double>() : 0;
        item->hidden_at = (*at)[2].is_number() ? (*at)[2].get<double>() : 0;
      }
    }
  }
  world.oauth.restore(std::move(oauth));
  return true;
}

}  // namespace tidora::sandbox

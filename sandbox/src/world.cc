#include "world.h"

#include "sample_traces.h"

#include <chrono>

namespace tidora::sandbox {
namespace {

std::int64_t start_of_today_utc() {
  const auto now = std::chrono::system_clock::now();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return secs - secs % 86400;
}

Faults faults_from(const Options& o) {
  Faults f;
  f.fail_every = o.fail_every;
  f.delay_ms = o.delay_ms;
  f.token_ttl_seconds = o.token_ttl_seconds;
  f.edit_ratelimit_every = o.edit_ratelimit_every;
  f.edit_ratelimit_seconds = o.edit_ratelimit_seconds;
  return f;
}

// The seed's history with the account's traces on it.
SampleHistory seeded_history(const Options& o, std::int64_t end) {
  SampleHistory history = make_sample_history(o.seed, o.items, o.user, end);
  add_sample_traces(history, o.seed, o.user, {o.votes, o.saved, o.hidden}, end);
  return history;
}

}  // namespace

World::World(Options options)
    : options(std::move(options)),
      history_end(this->options.history_end_utc > 0 ? this->options.history_end_utc : start_of_today_utc()),
      faults(faults_from(this->options)),
      history(seeded_history(this->options, history_end)),
      seed(history),
      rate(this->options.budget, this->options.window_seconds),
      discord(make_discord_world(this->options.seed, this->options.user, history_end)) {
  index();
}

double World::now() const {
  if (options.clock) return options.clock();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count();
}

void World::reset() {
  faults = faults_from(options);
  seed = seeded_history(options, history_end);
  history = seed;
  oauth.clear();
  rate.clear();
  api_requests = 0;
  edits = 0;
  writes_answered = 0;
  log.clear();
  reappear_at.clear();
  discord = make_discord_world(options.seed, options.user, history_end);
  index();
}

void World::index() {
  by_name_.clear();
  for (auto& item : history.own) by_name_[item.fullname()] = &item;
  for (auto& item : history.foreign) by_name_[item.fullname()] = &item;
}

bool World::picked(const std::string& fullname, int percent, int salt) {
  if (percent <= 0) return false;
  std::uint64_t h = 1469598103934665603ull + static_cast<std::uint64_t>(salt);
  for (unsigned char c : fullname) h = (h ^ c) * 1099511628211ull;
  return static_cast<int>(h % 100) < percent;
}

void World::revive_due() {
  if (reappear_at.empty()) return;
  const double t = now();
  for (auto it = reappear_at.begin(); it != reappear_at.end();) {
    if (it->second <= t) {
      if (Item* item = find(it->first)) item->deleted = false;
      it = reappear_at.erase(it);
      changed();
    } else {
      ++it;
    }
  }
}

Item* World::find(const std::string& fullname) {
  auto it = by_name_.find(fullname);
  return it == by_name_.end() ? nullptr : it->second;
}

nlohmann::json World::me(const std::string& client_id) const {
  int link_karma = 0, comment_karma = 0;
  for (const auto& item : history.own) {
    if (item.deleted) continue;
    (item.kind == Kind::kPost ? link_karma : comment_karma) += item.score();
  }
  const double created = static_cast<double>(history_end) - 3.5 * 365 * 86400;
  const std::string id = "1sample";
  return {
      {"name", options.user},
      {"id", id},
      {"created", created},
      {"created_utc", created},
      {"link_karma", link_karma},
      {"comment_karma", comment_karma},
      {"total_karma", link_karma + comment_karma},
      {"awardee_karma", 0},
      {"awarder_karma", 0},
      {"is_suspended", false},
      {"suspension_expiration_utc", nullptr},
      {"has_verified_email", true},
      {"verified", true},
      {"icon_img", "https://www.redditstatic.com/avatars/defaults/v2/avatar_default_3.png"},
      {"snoovatar_img", ""},
      {"over_18", false},
      {"is_gold", false},
      {"is_mod", false},
      {"is_employee", false},
      {"has_mail", false},
      {"inbox_count", 0},
      {"num_friends", 0},
      {"oauth_client_id", client_id},
      {"pref_show_snoovatar", false},
      {"features", nlohmann::json::object()},
      {"subreddit",
       {{"display_name", "u_" + options.user},
        {"display_name_prefixed", "u/" + options.user},
        {"name", "t5_sampleprofile"},
        {"subreddit_type", "user"},
        {"url", "/user/" + options.user + "/"},
        {"title", ""},
        {"public_description", "The Tidora sandbox's sample account."}}},
  };
}

}  // namespace tidora::sandbox

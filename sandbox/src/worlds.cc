#include "worlds.h"

#include <algorithm>
#include <cctype>

#include "http_util.h"

namespace tidora::sandbox {
namespace {

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Seeds far enough apart that no two accounts' histories share an item id.
constexpr std::uint64_t kSeedStep = 7919;

}  // namespace

std::string state_file_of(const std::string& first, const std::string& user) {
  const auto dot = first.rfind('.');
  const auto slash = first.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return first + "." + user;
  return first.substr(0, dot) + "." + user + first.substr(dot);
}

Worlds::Worlds(const Options& options) {
  Options first = options;
  first.more_users.clear();
  all_.push_back(std::make_unique<World>(first));
  std::uint64_t n = 0;
  for (const auto& user : options.more_users) {
    if (user.empty() ||
        std::any_of(all_.begin(), all_.end(), [&](const auto& w) { return same_name(w->options.user, user); }))
      continue;
    Options more = first;
    more.user = user;
    more.seed = options.seed + kSeedStep * ++n;
    if (!options.state_file.empty()) more.state_file = state_file_of(options.state_file, user);
    all_.push_back(std::make_unique<World>(more));
  }
}

World& Worlds::by_user(const std::string& user) {
  for (auto& w : all_)
    if (same_name(w->options.user, user)) return *w;
  return first();
}

World& Worlds::by_token(const std::string& token) {
  if (token.empty() || all_.size() == 1) return first();
  for (auto& w : all_) {
    std::lock_guard lock(w->mu);
    if (w->oauth.knows(token)) return *w;
  }
  return first();
}

World& Worlds::of_request(const httplib::Request& req) {
  const std::string token = bearer_token(req);
  if (!token.empty()) return by_token(token);
  return by_user(param(req, "user"));
}

}  // namespace tidora::sandbox

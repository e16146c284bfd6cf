// The sandbox's sample accounts: one World each (its history, its tokens, its own rate-limit
// window, as Reddit keeps a budget per account and app), all served from one address. A request
// goes to the account its token or code belongs to, or that its `user` parameter names; anything
// else goes to the first account, the one `Options::user` names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "world.h"

namespace tidora::sandbox {

class Worlds {
 public:
  // The first account from `options`, then one for each of `options.more_users`, each with a
  // history of its own (another seed) and, with a state file, a state file of its own.
  explicit Worlds(const Options& options);

  World& first() { return *all_.front(); }
  std::vector<std::unique_ptr<World>>& all() { return all_; }
  // The account whose user name this is (letter case aside), else the first.
  World& by_user(const std::string& user);
  // The account that issued this code, refresh token or access token, else the first.
  World& by_token(const std::string& token);
  // For the request log and the API host: the bearer token's account, else the `user`
  // parameter's, else the first.
  World& of_request(const httplib::Request& req);

 private:
  std::vector<std::unique_ptr<World>> all_;
};

// The state file of the sample account after the first: beside the first's, named for the user.
std::string state_file_of(const std::string& first, const std::string& user);

}  // namespace tidora::sandbox

// A service signed in to the sandbox that imports chosen files as the page does (start, slices,
// finish, then the status until the import ends) and reports its peak memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/reddit_fixture.h"

namespace tidora::service::testing {

class ImportFixture : public RedditFixture {
 protected:
  using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

  static sandbox::Options options(int items);
  // Sends `files` in slices (not those the session lists as left out) and answers the import's
  // final status; {"refused": status, "error": …} when the session is refused.
  nlohmann::json import_files(const Files& files, std::size_t slice = 4u << 20);
  nlohmann::json wait_for_import();
  // The service's peak resident memory so far, in MB.
  double peak_rss_mb() const;
  std::string folder() const { return dir_.path(); }
};

}  // namespace tidora::service::testing

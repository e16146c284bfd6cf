// The account's traces in the sample world: its votes, saved items and hidden posts, mostly on
// other people's posts and comments (made here, in an id range of their own), some saves of its
// own items, and a few of its own items awarded or marked by a moderator. Deterministic from the
// seed, and drawn from a generator of their own, so the history's own items keep their ids and
// texts whatever the counts.
#pragma once

#include <cstdint>
#include <string>

#include "sample_history.h"

namespace tidora::sandbox {

struct TraceCounts {
  int votes = 0;   // things voted on, about four in five of them up
  int saved = 0;   // things saved, about one in ten of them the account's own
  int hidden = 0;  // posts hidden
};

void add_sample_traces(SampleHistory& history, std::uint64_t seed, const std::string& user, TraceCounts counts,
                       std::int64_t end_utc);

}  // namespace tidora::sandbox

// Finished runs as the benchmarks store them: the tests' sample runs, with bodies of a few hundred
// characters as a real replace-then-delete run's saved copies have.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tests/run_fixtures.h"

namespace tidora::bench {

// Appends a few hundred characters to `body` (a JSON string).
inline void lengthen(nlohmann::json& body) { body = body.get<std::string>() + " " + std::string(220, 'w'); }

// A run of `job` over `count` items numbered from `first`, whose saved copies carry long bodies.
inline nlohmann::json run_with_long_copies(const std::string& job, int count, int first) {
  auto run = service::testing::sample_run(job, count, "reddit-live:tidora_sample", false, first);
  for (auto& record : run["archiveRecords"]) lengthen(record["item"]["body"]);
  return run;
}

}  // namespace tidora::bench

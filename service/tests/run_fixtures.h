// Finished-run bodies as the UI's run control sends them to /api/job-runs.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tidora::service::testing {

// Builds the JSON body of a finished run in memory, so tests can post one without carrying the run
// out. The run builder makes each item through the item builder, then derives a saved copy, a
// changed copy and two log lines from it. Callers choose the job id, the number of items and the
// index of the first one, and may edit the returned value before sending it. Nothing is shared
// between calls.
inline nlohmann::json sample_item(const std::string& id, const std::string& body = "old text") {
  return {{"id", id},
          {"remoteId", id},
          {"service", "reddit"},
          {"accountId", "reddit-live:tidora_sample"},
          {"type", "comment"},
          {"body", body},
          {"location", "r/test"},
          {"createdAt", "2026-01-02T03:04:05.000Z"},
          {"raw", {{"permalink", "/r/test/comments/x/y/" + id}}}};
}

// A run of `job_id` over `count` items: saved copies, changed copies and two log lines per item.
inline nlohmann::json sample_run(const std::string& job_id, int count,
                                 const std::string& account = "reddit-live:tidora_sample", bool dry_run = false,
                                 int first = 0) {
  // Each list starts as an explicit array because a default json value is null, so a run of 0
  // items still sends [] for all four.
  nlohmann::json items = nlohmann::json::array(), records = nlohmann::json::array(), mutated = nlohmann::json::array(),
                 logs = nlohmann::json::array();
  // Item numbers run from first up to first + count - 1: first 10 with count 10 gives t1_item10 to
  // t1_item19. Callers that want runs without common items must space first themselves.
  for (int i = first; i < first + count; ++i) {
    std::string id = "t1_item" + std::to_string(i);
    auto item = sample_item(id, "text of item " + std::to_string(i));
    items.push_back(item);
    // The record id joins job and item, as in archive-job-1-t1_item10, so two jobs that save the
    // same item get different record ids.
    records.push_back({{"id", "archive-" + job_id + "-" + id},
                       {"item", item},
                       {"archivedAt", "2026-12-18T10:00:00.000Z"},
                       {"jobId", job_id},
                       {"action", "editDelete"}});
    // This is a separate copy, so the edits below leave the original text in items and in the
    // saved record.
    auto changed = item;
    changed["body"] = "Removed by Tidora.";
    changed["edited"] = true;
    changed["deleted"] = true;
    mutated.push_back(changed);
    // Two ids per index keep the lines distinct within a run: item 3 gets run-log-1-6 and
    // run-log-1-7. The job id is not part of them, so runs over the same indexes repeat these ids.
    logs.push_back({{"id", "run-log-1-" + std::to_string(2 * i)},
                    {"time", "10:00"},
                    {"level", "info"},
                    {"message", "Edited " + id + " on Reddit"}});
    logs.push_back({{"id", "run-log-1-" + std::to_string(2 * i + 1)},
                    {"time", "10:00"},
                    {"level", "success"},
                    {"message", "Deleted " + id + " on Reddit"}});
  }
  // The account argument reaches just the job's filter, while the items keep the account set by
  // sample_item. Likewise dry_run sets the two flags and leaves the counts and changed copies as
  // they are.
  return {{"archiveRecords", records},
          {"items", items},
          {"job",
           {{"id", job_id},
            {"action", "editDelete"},
            {"dryRun", dry_run},
            {"archiveFirst", true},
            {"replacementText", "Removed by Tidora."},
            {"filters",
             {{"service", "reddit"}, {"accountId", account}, {"contentType", "all"}, {"from", ""}, {"to", ""}}}}},
          {"logs", logs},
          {"mutatedItems", mutated},
          {"summary",
           {{"jobId", job_id},
            {"matched", count},
            {"archived", count},
            {"edited", count},
            {"deleted", count},
            {"skipped", 0},
            {"dryRun", dry_run}}}};
}

}  // namespace tidora::service::testing

/*
 * Exercises the history against databases opened inside each test: which runs the account totals
 * take in, whether a run's copies and logs come back complete and newest first, and how migration
 * answers a schema version it does not know. In the first two tests a fixture is dumped to text,
 * parsed into a run record, recorded, and read back through the store. The last one skips the
 * store and calls the migration on a bare database.
 */
#include "store/history_store.h"

#include <gtest/gtest.h>

#include "store/migrations.h"
#include "tests/run_fixtures.h"

namespace tidora::service::store {
namespace {

using tidora::service::testing::sample_run;

TEST(HistoryStoreTest, TotalsCountRealRunsOfTheAccountOnly) {
  auto history = HistoryStore::open("");
  ASSERT_TRUE(history.is_ok()) << history.status().message();
  auto real = parse_run_record(sample_run("job-a", 3).dump());
  auto preview = parse_run_record(sample_run("job-b", 5, "reddit-live:tidora_sample", true).dump());
  auto other = parse_run_record(sample_run("job-c", 7, "reddit-live:someone_else").dump());
  ASSERT_TRUE(real.is_ok() && preview.is_ok() && other.is_ok());
  ASSERT_TRUE((*history)->record_run(*real, "2026-12-18T10:00:00.000Z").is_ok());
  ASSERT_TRUE((*history)->record_run(*preview, "2026-12-18T11:00:00.000Z").is_ok());
  // The same parsed run is recorded a second time, so the totals must add up over runs: 3 + 3 = 6.
  // The preview's 5 and the other account's 7 would show up in the sum if either filter failed.
  ASSERT_TRUE((*history)->record_run(*real, "2026-12-18T12:00:00.000Z").is_ok());
  ASSERT_TRUE((*history)->record_run(*other, "2026-12-18T13:00:00.000Z").is_ok());
  auto totals = (*history)->account_totals("reddit-live:tidora_sample");
  ASSERT_TRUE(totals.is_ok());
  EXPECT_EQ(totals->archived, 6);
  EXPECT_EQ(totals->deleted, 6);
  // The latest time overall is 13:00, but it belongs to another account, so 12:00 is expected.
  EXPECT_EQ(totals->last_run_at.value_or(""), "2026-12-18T12:00:00.000Z");
  // An account with no runs is an ordinary answer with zeros and no last run, not an error.
  auto none = (*history)->account_totals("reddit-live:nobody");
  ASSERT_TRUE(none.is_ok());
  EXPECT_EQ(none->archived, 0);
  EXPECT_FALSE(none->last_run_at.has_value());
}

TEST(HistoryStoreTest, EveryCopyAndLogOfARunIsStoredOnceInOrder) {
  // Sizes around the rows written per statement: none, fewer, exactly, and more with a rest.
  for (int count : {0, 1, 32, 64, 129}) {
    auto history = HistoryStore::open("");
    ASSERT_TRUE(history.is_ok()) << history.status().message();
    auto sent = sample_run("job-" + std::to_string(count), count);
    auto run = parse_run_record(sent.dump());
    ASSERT_TRUE(run.is_ok()) << run.status().message();
    ASSERT_TRUE((*history)->record_run(*run, "2026-12-18T10:00:00.000Z").is_ok()) << count;
    auto copies = (*history)->saved_copies(HistoryStore::kMaxLimit);
    auto logs = (*history)->job_logs(HistoryStore::kMaxLimit);
    ASSERT_TRUE(copies.is_ok() && logs.is_ok());
    ASSERT_EQ(copies->size(), static_cast<size_t>(count));
    // The fixture carries two log entries per item; the largest case gives 258, still under
    // kMaxLimit, so the limit cuts nothing off.
    ASSERT_EQ(logs->size(), static_cast<size_t>(2 * count));
    // Newest first: the last copy and log entry sent come first.
    for (int i = 0; i < count; ++i) {
      const auto& copy = (*copies)[static_cast<size_t>(i)];
      EXPECT_EQ(copy["id"], sent["archiveRecords"][static_cast<size_t>(count - 1 - i)]["id"]) << count;
      EXPECT_EQ(copy["storedAt"], "2026-12-18T10:00:00.000Z");
    }
    for (int i = 0; i < 2 * count; ++i) {
      EXPECT_EQ((*logs)[static_cast<size_t>(i)]["id"], sent["logs"][static_cast<size_t>(2 * count - 1 - i)]["id"]);
    }
  }
}

TEST(HistoryStoreTest, ANewerSchemaIsRefused) {
  auto db = Database::open("");
  ASSERT_TRUE(db.is_ok());
  ASSERT_TRUE((*db)->exec("PRAGMA user_version=99").is_ok());
  auto s = migrate(db->get());
  EXPECT_FALSE(s.is_ok());
  // The message is checked too, so that a migration failing for another reason does not pass as a
  // refusal.
  EXPECT_NE(s.message().find("newer Tidora"), std::string::npos);
}

}  // namespace
}  // namespace tidora::service::store

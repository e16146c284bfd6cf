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
  ASSERT_TRUE((*history)->record_run(*real, "2026-12-18T12:00:00.000Z").is_ok());
  ASSERT_TRUE((*history)->record_run(*other, "2026-12-18T13:00:00.000Z").is_ok());
  auto totals = (*history)->account_totals("reddit-live:tidora_sample");
  ASSERT_TRUE(totals.is_ok());
  EXPECT_EQ(totals->archived, 6);
  EXPECT_EQ(totals->deleted, 6);
  EXPECT_EQ(totals->last_run_at.value_or(""), "2026-12-18T12:00:00.000Z");
  auto none = (*history)->account_totals("reddit-live:nobody");
  ASSERT_TRUE(none.is_ok());
  EXPECT_EQ(none->archived, 0);
  EXPECT_FALSE(none->last_run_at.has_value());
}

TEST(HistoryStoreTest, ANewerSchemaIsRefused) {
  auto db = Database::open("");
  ASSERT_TRUE(db.is_ok());
  ASSERT_TRUE((*db)->exec("PRAGMA user_version=99").is_ok());
  auto s = migrate(db->get());
  EXPECT_FALSE(s.is_ok());
  EXPECT_NE(s.message().find("newer Tidora"), std::string::npos);
}

}  // namespace
}  // namespace tidora::service::store

// A history written before Tidora kept several accounts opens with each preset under the account
// its filters name, and names are then unique within an account rather than across all.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "store/history_store.h"
#include "store/migrations.h"
#include "store/preset_store.h"

namespace tidora::service::store {
namespace {

using nlohmann::json;

json job_of(const std::string& account) {
  return {{"action", "delete"}, {"filters", {{"service", "reddit"}, {"accountId", account}}}};
}

// Presets as the earlier schema stored them: no account column, names unique across all.
void write_earlier_history(const std::string& path) {
  auto db = Database::open(path);
  ASSERT_TRUE(db.is_ok()) << db.status().message();
  ASSERT_TRUE(migrate_to(db->get(), 12).is_ok());
  const char* rows[][2] = {{"Old comments", "reddit-live:tidora_sample"},
                           {"Throwaway sweep", "reddit-live:tidora_throwaway"}};
  for (const auto& row : rows) {
    auto stmt = (*db)->prepare(
        "INSERT INTO presets (name, job_json, created_at, updated_at) VALUES (?1, ?2, '2026-01-01', '2026-01-01')");
    ASSERT_TRUE(stmt.is_ok());
    stmt->bind(1, row[0]).bind(2, job_of(row[1]).dump());
    ASSERT_TRUE(stmt->run().is_ok());
  }
  // One whose job names no account at all (the page's sample data), and one unreadable.
  ASSERT_TRUE((*db)
                  ->exec("INSERT INTO presets (name, job_json, created_at, updated_at) VALUES "
                         "('Sample', '{\"action\":\"archive\"}', '2026-01-01', '2026-01-01'), "
                         "('Broken', 'not json', '2026-01-01', '2026-01-01')")
                  .is_ok());
}

std::vector<std::string> names(const json& presets) {
  std::vector<std::string> out;
  for (const auto& p : presets) out.push_back(p["name"]);
  return out;
}

TEST(AccountPresetsTest, AnEarlierHistorysPresetsOpenUnderTheAccountsTheyWereMadeWith) {
  char folder[] = "/tmp/tidora-presets-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  struct Removed {
    std::string path;
    ~Removed() { std::filesystem::remove_all(path); }
  } removed{folder};
  const std::string path = std::string(folder) + "/tidora-history.sqlite3";
  write_earlier_history(path);
  auto history = HistoryStore::open(path);
  ASSERT_TRUE(history.is_ok()) << history.status().message();
  (*history)->locked([&](Database& db) {
    auto sample = list_presets(&db, std::string("reddit-live:tidora_sample"));
    auto throwaway = list_presets(&db, std::string("reddit-live:tidora_throwaway"));
    auto none = list_presets(&db, std::string(""));
    auto all = list_presets(&db);
    ASSERT_TRUE(sample.is_ok() && throwaway.is_ok() && none.is_ok() && all.is_ok());
    EXPECT_EQ(names(*sample), std::vector<std::string>{"Old comments"});
    EXPECT_EQ((*sample)[0]["accountId"], "reddit-live:tidora_sample");
    EXPECT_EQ(names(*throwaway), std::vector<std::string>{"Throwaway sweep"});
    EXPECT_EQ(names(*none), (std::vector<std::string>{"Broken", "Sample"}));
    EXPECT_EQ(all->size(), 4u);

    // Another account may use a name one account has; the same account may not, in any case.
    auto beside = save_preset(&db, "old COMMENTS", job_of("reddit-live:tidora_throwaway"), "2026-02-01");
    ASSERT_TRUE(beside.is_ok()) << beside.status().message();
    EXPECT_EQ((*beside)["accountId"], "reddit-live:tidora_throwaway");
    auto twice = save_preset(&db, "old COMMENTS", job_of("reddit-live:tidora_sample"), "2026-02-01");
    ASSERT_FALSE(twice.is_ok());
    EXPECT_EQ(twice.status().kind(), ErrorKind::kConflict);
    // A rename is checked within its own account too.
    auto renamed = rename_preset(&db, 2, "Old comments", "2026-02-02");
    EXPECT_FALSE(renamed.is_ok()) << "u/tidora_throwaway already has that name now";
  });
}

}  // namespace
}  // namespace tidora::service::store

// The history's own failures in words a person can act on, over a real SQLite file.
#include "store/database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tidora::service::store {
namespace {

// A disk that fills up: SQLite's page cap gives the same "database or disk is full" as a full file
// system, without needing one.
TEST(DatabaseTest, AFullDiskNamesTheFolderToFreeSpaceIn) {
  char pattern[] = "/tmp/tidora-db-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  auto db = Database::open(folder + "/tidora-history.sqlite3");
  ASSERT_TRUE(db.is_ok()) << db.status().message();
  ASSERT_TRUE((*db)->exec("CREATE TABLE t (v BLOB)").is_ok());
  ASSERT_TRUE((*db)->exec("PRAGMA max_page_count = 8").is_ok());
  // Through exec (transactions, schema steps) and through a prepared statement (every write).
  Status failed = (*db)->exec("INSERT INTO t VALUES (zeroblob(1000000))");
  ASSERT_FALSE(failed.is_ok());
  EXPECT_NE(failed.message().find("the disk that holds " + folder + " is full"), std::string::npos) << failed.message();
  EXPECT_NE(failed.message().find("database or disk is full"), std::string::npos) << failed.message();
  auto insert = (*db)->prepare("INSERT INTO t VALUES (zeroblob(1000000))");
  ASSERT_TRUE(insert.is_ok());
  Status stepped = insert->run();
  EXPECT_NE(stepped.message().find("the disk that holds " + folder + " is full"), std::string::npos)
      << stepped.message();
  db->reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tidora::service::store

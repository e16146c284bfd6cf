// Importing the sandbox's data export through the service: sent in slices, read, read back from
// Reddit (live, deleted and foreign items told apart), and the history load's union of listings
// and inventory. Also an export of another account, and the lying-delete fault seen by a reload.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "reddit/oauth.h"
#include "tests/import_fixture.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

class ImportTest : public ImportFixture {
 protected:
  json import_file(const std::string& name, const std::string& bytes) {
    return import_files({{name, bytes}}, 64 * 1024);
  }

  // Called once with false and once with true, it splits the sandbox's items in two. An item
  // without the `deleted` field counts as live.
  std::set<std::string> sandbox_names(bool deleted) {
    std::set<std::string> out;
    for (const auto& i : sandbox_items()) {
      if (i.value("deleted", false) == deleted) out.insert(i["name"].get<std::string>());
    }
    return out;
  }
};

TEST_F(ImportTest, ExportFindsEveryLiveItemPastTheCapAndSetsAsideDeletedAndForeign) {
  start(options(6000));
  sign_in();
  const auto live = sandbox_names(false);
  const auto gone = sandbox_names(true);
  // With no deleted item in the sandbox, the inventory's `deleted` count would be compared with
  // zero and prove little.
  ASSERT_GT(gone.size(), 0u);

  // The listings alone miss items beyond the cap.
  auto before = service_->get("/api/reddit/items?limit=100&pages=10&type=all");
  ASSERT_EQ(before.status, 200);
  // There must be live items that the listings don't reach, or the export would have nothing to
  // add and the union checked below would go untested.
  ASSERT_LT(before.body["items"].size(), live.size());
  EXPECT_EQ(before.body["capReached"], true);

  auto zip = sandbox_get("/__sandbox/export.zip?partRows=1500&bom=1&foreignRows=25&layout=old");
  ASSERT_EQ(zip.status, 200);
  auto status = import_file("export_tidora_sample.zip", zip.text);
  ASSERT_EQ(status["phase"], "done") << status.dump();
  EXPECT_EQ(status["inventory"]["live"], live.size());
  EXPECT_EQ(status["inventory"]["deleted"], gone.size());
  EXPECT_EQ(status["inventory"]["foreign"], 50) << "25 foreign comments and 25 foreign posts";
  EXPECT_EQ(status["inventory"].value("pending", 0), 0);

  auto after = service_->get("/api/reddit/items?limit=100&pages=10&type=all");
  ASSERT_EQ(after.status, 200);
  std::set<std::string> ids;
  // Sorts above any timestamp of a year before 9999, so the first item passes. Timestamps in one
  // ISO format compare as text in time order, and equal times are allowed, so the loop checks
  // newest first.
  std::string previous = "9999";
  int export_only = 0;
  for (const auto& item : after.body["items"]) {
    const std::string id = item["id"];
    EXPECT_TRUE(ids.insert(id).second) << "duplicated " << id;
    EXPECT_TRUE(live.count(id)) << "invented or not live: " << id;
    EXPECT_LE(item["createdAt"].get<std::string>(), previous);
    previous = item["createdAt"];
    EXPECT_FALSE(item.contains("createdUtc"));
    export_only += item["origin"] == "export";
  }
  // The loop has shown that the ids are distinct and all live, so equal sizes make the two sets
  // equal: nothing is missing either.
  EXPECT_EQ(ids.size(), live.size()) << "every live item is there";
  EXPECT_EQ(after.body["exportOnly"], export_only);
  // What the listings alone returned and what is marked as coming from the export must add up to
  // the live items, so an item found in both counts as listed.
  EXPECT_EQ(static_cast<std::size_t>(export_only), live.size() - before.body["items"].size());
  // Hydration went 100 fullnames a request.
  EXPECT_EQ(count_requests("/api/info"), static_cast<int>((live.size() + gone.size() + 50 + 99) / 100));

  // Read in parts, the same items once each: the inventory's part comes from the database as the
  // reader reaches it.
  auto counted = service_->get("/api/reddit/items?limit=100&pages=10&type=all&loadId=parts-test-1");
  ASSERT_EQ(counted.status, 200) << counted.text;
  EXPECT_EQ(counted.body["count"], live.size());
  std::set<std::string> in_parts;
  std::size_t from = 0, read = 0;
  // The bound keeps a reader that never hears `done` from looping forever. `next` is the cursor
  // for the following part, while `loaded` is the whole load's size in every part, not a running
  // total.
  for (int part = 0; part < 100; ++part) {
    auto answer = service_->get("/api/reddit/history-loads/parts-test-1?from=" + std::to_string(from));
    ASSERT_EQ(answer.status, 200) << answer.text;
    for (const auto& item : answer.body["items"]) {
      ++read;
      in_parts.insert(item["id"].get<std::string>());
    }
    EXPECT_EQ(answer.body["loaded"], live.size());
    from = answer.body["next"];
    if (answer.body["done"] == true) break;
  }
  // `read` counts every item received and `in_parts` drops repeats, so both must match: a repeated
  // item would raise the first, a lost one would shrink the second.
  EXPECT_EQ(read, live.size()) << "no item twice";
  EXPECT_EQ(in_parts, ids);

  // Comments only, from the same inventory.
  auto comments = service_->get("/api/reddit/items?limit=100&pages=10&type=comment");
  for (const auto& item : comments.body["items"]) EXPECT_EQ(item["type"], "comment");
}

// The account's own export goes in first, so that there is an inventory to lose. Each later
// failure is compared with that snapshot.
TEST_F(ImportTest, AnotherAccountsExportIsRefusedAndKeepsWhatWasImported) {
  start(options(400));
  sign_in();
  auto own = sandbox_get("/__sandbox/export.zip");
  ASSERT_EQ(import_file("mine.zip", own.text)["phase"], "done");
  auto first = service_->get("/api/reddit/import/status").body["inventory"];

  auto theirs = sandbox_get("/__sandbox/export.zip?of=foreign");
  auto status = import_file("theirs.zip", theirs.text);
  ASSERT_EQ(status["phase"], "failed");
  EXPECT_NE(status["error"].get<std::string>().find("does not seem to be u/tidora_sample's"), std::string::npos)
      << status.dump();
  EXPECT_EQ(status["inventory"], first) << "nothing of the earlier import is lost";

  // Files that are not the export are refused at once, naming the file.
  auto bad =
      service_->post_json("/api/reddit/import/start", {{"files", json::array({{{"name", "notes.pdf"}, {"size", 3}}})}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.text.find("notes.pdf is neither a ZIP archive nor a CSV file"), std::string::npos);
  // The name ends in .zip, so the start accepts it; ten bytes of a real archive then fail when
  // they are read. This covers the late failure, where the PDF above is turned away before any
  // slice.
  auto photos = import_file("photos.zip", sandbox_get("/__sandbox/export.zip").text.substr(0, 10));
  EXPECT_EQ(photos["phase"], "failed");
  EXPECT_NE(photos["error"].get<std::string>().find("photos.zip"), std::string::npos);
  EXPECT_EQ(photos["inventory"], first);
}

TEST_F(ImportTest, ChangedItemsAreReadBackOnTheNextLoadAndLyingDeletesStayListed) {
  start(options(300));
  sign_in();
  ASSERT_EQ(import_file("export.zip", sandbox_get("/__sandbox/export.zip").text)["phase"], "done");
  ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"lyingDeletePercent", 30}}).status, 200);
  auto loaded = service_->get("/api/reddit/items?limit=100&pages=10&type=comment");
  std::vector<std::string> deleted;
  for (const auto& item : loaded.body["items"]) {
    // Forty stays below the 100 names that fit in one `/api/info` request, which is why the reload
    // is expected to add exactly one request.
    if (deleted.size() == 40) break;
    auto res = service_->post_json("/api/reddit/delete", {{"thingId", item["id"]}});
    ASSERT_EQ(res.status, 200) << res.text;
    deleted.push_back(item["id"]);
  }
  const int info_before = count_requests("/api/info");
  auto again = service_->get("/api/reddit/items?limit=100&pages=10&type=comment");
  EXPECT_EQ(count_requests("/api/info"), info_before + 1) << "only the 40 changed items are read back";
  std::set<std::string> listed;
  for (const auto& item : again.body["items"]) listed.insert(item["id"]);
  const auto still_there = sandbox_names(false);
  int lied = 0;
  for (const auto& id : deleted) {
    // The service was told that every one of these deletes worked. The reload must list an id
    // exactly when the sandbox still holds it live, so both a hidden survivor and a listed deleted
    // item fail.
    EXPECT_EQ(listed.count(id) == 1, still_there.count(id) == 1) << id;
    lied += still_there.count(id);
  }
  // Both kinds must occur among the 40, or the comparison above would have tested one side only.
  // At 30 percent, about 12 lies are to be expected.
  EXPECT_GT(lied, 0);
  EXPECT_LT(lied, 40);
}

// A history file found damaged at start is read but never written, by the import as by every
// other writer: the import is refused with the message that names the file.
TEST_F(ImportTest, ADamagedHistoryRefusesAnImport) {
  start(options(300));
  sign_in();
  const std::string zip = sandbox_get("/__sandbox/export.zip").text;
  ASSERT_EQ(import_file("export.zip", zip)["phase"], "done");
  service_->stop(SIGTERM);
  const std::string db = dir_.path() + "/tidora-history.sqlite3";
  {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
  }
  {
    // A free-page list that points past the end of the file: every read still works, the check
    // at start finds it.
    std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
    const char broken[8] = {0, 0x01, static_cast<char>(0x86), static_cast<char>(0x9f), 0, 0, 0, 5};
    f.seekp(32);
    f.write(broken, sizeof broken);
  }
  restart_service();
  sign_in();
  auto refused = service_->post_json("/api/reddit/import/start",
                                     {{"files", json::array({{{"name", "export.zip"}, {"size", zip.size()}}})}});
  EXPECT_EQ(refused.status, 409) << refused.text;
  EXPECT_NE(refused.body.value("error", "").find("tidora-history.sqlite3 is damaged"), std::string::npos)
      << refused.text;
  // What was imported before is still read.
  EXPECT_GT(service_->get("/api/reddit/import/status").body["inventory"].value("live", 0), 0);
}

}  // namespace
}  // namespace tidora::service::testing

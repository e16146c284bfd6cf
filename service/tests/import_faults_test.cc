// What no chosen file can do to the service: stop it (bytes that are not UTF-8 anywhere, a ZIP
// bomb, an encrypted entry, a cut-off archive, a field of megabytes), run its memory past the
// import's bound, keep it from starting at the next start, or leave its files on the disk. Also
// the forgiving side: real exports as a browser or a folder hands them over, and a later export
// read back anew.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "net/http_client.h"
#include "reddit/oauth.h"
#include "tests/import_fixture.h"
#include "tests/zip_bytes.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr double kImportMemoryMb = 64;
// Under the address sanitizer its shadow memory alone goes past the bound: the memory is held to
// it in the ordinary build, every other check in both.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

// Everything the status says of an import in words: its error, problems and lines left out.
std::string words_of(const json& status) {
  std::string out = status.value("error", "");
  for (const char* list : {"problems", "ignored", "csvFiles"}) {
    if (!status.contains(list)) continue;
    for (const auto& line : status[list]) out += "\n" + line.get<std::string>();
  }
  return out;
}

class ImportFaults : public ImportFixture {
 protected:
  // The sandbox account's own export, as Reddit sends it and file by file.
  std::string export_zip() { return sandbox_get("/__sandbox/export.zip").text; }
  std::string comments_csv() { return unzip_bytes(export_zip())["comments.csv"]; }

  int sandbox_count(const std::string& prefix, bool deleted) {
    int n = 0;
    for (const auto& i : sandbox_items())
      n += i["name"].get<std::string>().rfind(prefix, 0) == 0 && i.value("deleted", false) == deleted;
    return n;
  }

  // Deletes `fullname` on the sandbox as another app of the person's would: not through Tidora.
  void delete_outside_tidora(const std::string& fullname) {
    if (token_.empty()) {
      auto start = service_->post("/api/auth/reddit/start", "{}");
      const std::string back = consent(start.body["url"].get<std::string>());
      const std::string code = back.substr(back.find("code=") + 5);
      auto tokens = http_call("POST", sandbox_->base_url() + "/api/v1/access_token",
                              net::form_body({{"grant_type", "authorization_code"},
                                              {"code", code.substr(0, code.find('&'))},
                                              {"redirect_uri", back.substr(0, back.find('?'))}}),
                              "application/x-www-form-urlencoded",
                              {{"Authorization", "Basic " + reddit::base64("tidora-sandbox:")}});
      ASSERT_EQ(tokens.status, 200) << tokens.text;
      token_ = tokens.body["access_token"];
    }
    auto del = http_call("POST", sandbox_->base_url() + "/api/del", net::form_body({{"id", fullname}}),
                         "application/x-www-form-urlencoded", {{"Authorization", "Bearer " + token_}});
    ASSERT_EQ(del.status, 200) << del.text;
  }

  std::vector<std::string> import_folders() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder() + "/imports", ec)) out.push_back(e.path().filename());
    return out;
  }

  std::string token_;
};

TEST_F(ImportFaults, NoChosenFileStopsTheServiceOrTakesItsMemoryPastTheBound) {
  start(options(300));
  sign_in();
  const std::string comments = comments_csv();
  const std::string first_row_id =
      comments.substr(comments.find('\n') + 1, comments.find(',', comments.find('\n')) - comments.find('\n') - 1);
  std::string odd_permalink = comments;
  odd_permalink.insert(comments.find('\n') + 1 + first_row_id.size() + 1, "\xff");
  const std::string zip = export_zip();
  struct Case {
    const char* what;
    ImportFixture::Files files;
    std::string phase;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a byte that is not UTF-8 in a CSV",
       {{"comments.csv",
         "id,body\r\n\xff"
         "abc,text\r\n"}},
       "done",
       "comments.csv row 2: the id \"\xEF\xBF\xBD"
       "abc\" is not a Reddit id"},
      {"a byte that is not UTF-8 in a CSV inside a ZIP",
       {{"export.zip", zip_bytes({{"comments.csv", odd_permalink}})}},
       "done",
       "export.zip: comments.csv row 2: bytes that are not UTF-8 text were replaced"},
      {"a byte that is not UTF-8 in a ZIP entry's name",
       {{"export.zip", zip_bytes({{"export\xff/comments.csv", comments}})}},
       "done",
       "export.zip: export\xEF\xBF\xBD/comments.csv"},
      {"an encrypted entry",
       {{"locked.zip", zip_bytes({{"comments.csv", comments}}, true)}},
       "failed",
       "locked.zip: comments.csv is encrypted"},
      {"a ZIP bomb: one field of 256 MB packed into a few hundred KB",
       {{"bomb.zip", zip_bytes({{"comments.csv", "id,body\nc1,\"" + std::string(256u << 20, 'a') + "\"\n"}})}},
       "failed",
       "bomb.zip: comments.csv unpacks to more than 100 times its packed size"},
      {"a plain CSV with one field of 24 MB",
       {{"comments.csv", "id,body\nc1,\"" + std::string(24u << 20, 'b') + "\"\nc2,fine\n"}},
       "done",
       "comments.csv row 2: the row is longer than any Reddit comment or post"},
      {"a ZIP cut off halfway", {{"export.zip", zip.substr(0, zip.size() / 2)}}, "failed", "damaged or cut off"},
  };
  for (const auto& c : cases) {
    auto status = import_files(c.files);
    EXPECT_EQ(status.value("phase", ""), c.phase) << c.what << ": " << status.dump();
    EXPECT_NE(words_of(status).find(c.says), std::string::npos) << c.what << ": " << status.dump();
    ASSERT_EQ(service_->get("/api/reddit/status").status, 200) << c.what << ": the service stopped";
  }
  if (kMemoryMeasured) {
    EXPECT_LT(peak_rss_mb(), kImportMemoryMb) << "the import's memory bound";
  }
}

TEST_F(ImportFaults, RealExportsAreReadAsABrowserOrAFolderHandsThemOver) {
  start(options(300));
  sign_in();
  // A second download's name, an empty posts.csv, and a folder's .DS_Store chosen with them.
  const ImportFixture::Files files = {
      {"comments (1).csv", comments_csv()}, {"posts.csv", ""}, {".DS_Store", std::string("\0\0\0\1Bud1", 8)}};
  json chosen = json::array();
  for (const auto& [name, bytes] : files) chosen.push_back({{"name", name}, {"size", bytes.size()}});
  auto session = service_->post_json("/api/reddit/import/start", {{"files", chosen}});
  ASSERT_EQ(session.status, 200) << session.text;
  EXPECT_EQ(session.body["files"][2]["received"], 8) << ".DS_Store is never sent";
  auto status = import_files(files);
  ASSERT_EQ(status["phase"], "done") << status.dump();
  EXPECT_EQ(status["inventory"].value("live", 0), sandbox_count("t1_", false)) << status.dump();
  EXPECT_EQ(status["ignored"], json::array({".DS_Store is not part of Reddit's data export; it was left out."}));
  EXPECT_EQ(status["csvFiles"], json::array({"comments (1).csv", "posts.csv"}));

  // comments_2.csv and a CSV told by its header alone.
  const auto parts = unzip_bytes(export_zip());
  auto more = import_files({{"comments_2.csv", parts.at("comments.csv")}, {"backup.csv", parts.at("posts.csv")}});
  ASSERT_EQ(more["phase"], "done") << more.dump();
  EXPECT_EQ(more["inventory"].value("live", 0), sandbox_count("t", false)) << more.dump();
}

TEST_F(ImportFaults, ALaterImportReadsBackWhatItListsAgain) {
  start(options(300));
  sign_in();
  const std::string zip = export_zip();
  auto first = import_files({{"export.zip", zip}});
  ASSERT_EQ(first["phase"], "done") << first.dump();
  const int live = first["inventory"]["live"];
  std::vector<std::string> gone;
  for (const auto& item : sandbox_items()) {
    if (gone.size() == 5) break;
    if (!item.value("deleted", false)) gone.push_back(item["name"]);
  }
  for (const auto& name : gone) delete_outside_tidora(name);

  auto second = import_files({{"export.zip", zip}});
  ASSERT_EQ(second["phase"], "done") << second.dump();
  EXPECT_EQ(second["inventory"]["live"], live - 5) << second.dump();
  auto items = service_->get("/api/reddit/items?limit=100&pages=10&type=all");
  for (const auto& item : items.body["items"]) {
    EXPECT_EQ(std::find(gone.begin(), gone.end(), item["id"]), gone.end()) << item["id"] << " is listed, but gone";
  }
}

TEST_F(ImportFaults, AnUploadsFilesGoWhenFinishedRefusedReplacedOrLeftAndLeftoversAtStart) {
  start(options(100), {{"TIDORA_IMPORT_IDLE_SECONDS", "2"}});
  sign_in();
  ASSERT_EQ(import_files({{"export.zip", export_zip()}})["phase"], "done");
  EXPECT_TRUE(import_folders().empty()) << "finished";
  ASSERT_EQ(import_files({{"locked.zip", zip_bytes({{"comments.csv", "id\n1\n"}}, true)}})["phase"], "failed");
  EXPECT_TRUE(import_folders().empty()) << "refused";

  // A session with half its file sent, replaced by another choice.
  auto first =
      service_->post_json("/api/reddit/import/start", {{"files", json::array({{{"name", "a.zip"}, {"size", 2000}}})}});
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(service_
                ->post_json("/api/reddit/import/slice", {{"importId", first.body["importId"]},
                                                         {"file", 0},
                                                         {"offset", 0},
                                                         {"data", reddit::base64(std::string(1000, 'x'))}})
                .status,
            200);
  EXPECT_EQ(import_folders(), std::vector<std::string>{std::to_string(first.body["importId"].get<int>())});
  auto second =
      service_->post_json("/api/reddit/import/start", {{"files", json::array({{{"name", "b.zip"}, {"size", 2000}}})}});
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(import_folders(), std::vector<std::string>{std::to_string(second.body["importId"].get<int>())})
      << "replaced";

  // Left by the page: nothing arrives for the idle time.
  json status = json::object();
  for (int i = 0; i < 200 && status.value("phase", "") != "failed"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = service_->get("/api/reddit/import/status").body;
  }
  EXPECT_EQ(status["phase"], "failed");
  EXPECT_NE(status.value("error", "").find("stopped arriving"), std::string::npos) << status.dump();
  EXPECT_TRUE(import_folders().empty()) << "left";

  // Leftovers of sessions that cannot go on are gone after a start.
  fs::create_directories(folder() + "/imports/77");
  std::ofstream(folder() + "/imports/77/0.part") << "left over";
  std::ofstream(folder() + "/imports/stray.part") << "left over";
  service_->stop(SIGTERM);
  restart_service();
  for (int i = 0; i < 100 && !import_folders().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(import_folders().empty());
}

// A slice goes as raw bytes with its place in the address (the page's form) or, as other callers
// still send it, as base64 in JSON; both continue the same file. Bytes are never read as JSON (a
// file full of brackets is taken), and a slice whose place is missing or wrong is refused.
TEST_F(ImportFaults, ASliceIsTakenAsBytesOrAsBase64InJson) {
  start(options(50));
  sign_in();
  const std::string brackets(300, '[');
  const std::string rest = std::string("\0\xff{", 3) + std::string(97, 'x');
  auto session = service_->post_json(
      "/api/reddit/import/start",
      {{"files", json::array({{{"name", "export.zip"}, {"size", brackets.size() + rest.size()}}})}});
  ASSERT_EQ(session.status, 200) << session.text;
  const std::string id = std::to_string(session.body["importId"].get<std::int64_t>());
  const std::map<std::string, std::string> bytes = {{"Content-Type", "application/octet-stream"}};
  struct Case {
    const char* what;
    std::string query;
    int status;
  };
  const std::vector<Case> refused = {
      {"no offset", "importId=" + id + "&file=0", 400},
      {"an offset that is no number", "importId=" + id + "&file=0&offset=zero", 400},
      {"a file the import does not have", "importId=" + id + "&file=3&offset=0", 400},
      {"an offset past what Tidora has", "importId=" + id + "&file=0&offset=10", 409},
      {"another import", "importId=9999&file=0&offset=0", 409},
  };
  for (const auto& c : refused) {
    auto a = service_->post("/api/reddit/import/slice?" + c.query, brackets, bytes);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
    EXPECT_TRUE(a.body.contains("error")) << c.what;
  }
  auto first = service_->post("/api/reddit/import/slice?importId=" + id + "&file=0&offset=0", brackets, bytes);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.body["received"], brackets.size());
  auto second = service_->post_json("/api/reddit/import/slice", {{"importId", session.body["importId"]},
                                                                 {"file", 0},
                                                                 {"offset", brackets.size()},
                                                                 {"data", reddit::base64(rest)}});
  ASSERT_EQ(second.status, 200) << second.text;
  EXPECT_EQ(second.body["received"], brackets.size() + rest.size());
  EXPECT_EQ(read_text_file(folder() + "/imports/" + id + "/0.part"), brackets + rest);
}

// With the imports on a small file system (a private mount; it needs root, so elsewhere the test
// is skipped): an upload the disk has no room for is refused before a byte is written, and one
// the disk fills while it arrives is removed at once, giving the room back.
TEST_F(ImportFaults, ASmallDiskIsNeverLeftFull) {
  if (::geteuid() != 0) GTEST_SKIP() << "a private mount of a small file system needs root";
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  const std::string imports = folder() + "/imports";
  fs::create_directories(imports);
  ASSERT_EQ(::mount("tidora-test", imports.c_str(), "tmpfs", 0, "size=100m"), 0);
  auto free_mb = [&] {
    struct statvfs s {};
    ::statvfs(imports.c_str(), &s);
    return static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize) / (1 << 20);
  };
  start(options(50));
  sign_in();
  auto refused = import_files({{"export.zip", std::string(64u << 20, 'x')}});
  EXPECT_EQ(refused.value("refused", 0), 409) << refused.dump();
  EXPECT_NE(refused.value("error", "").find("too little for 64 MB of export"), std::string::npos) << refused.dump();
  EXPECT_TRUE(import_folders().empty());

  // Something else takes the room while a 20 MB upload arrives.
  const double before = free_mb();
  auto session = service_->post_json("/api/reddit/import/start",
                                     {{"files", json::array({{{"name", "export.zip"}, {"size", 20u << 20}}})}});
  ASSERT_EQ(session.status, 200) << session.text;
  const std::string filler = imports + "/filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string megabyte(1 << 20, 'f');
    while (free_mb() > 2) out.write(megabyte.data(), megabyte.size()), out.flush();
  }
  Answer full;
  for (std::size_t at = 0; at < (20u << 20); at += 2u << 20) {
    full = service_->post_json("/api/reddit/import/slice", {{"importId", session.body["importId"]},
                                                            {"file", 0},
                                                            {"offset", at},
                                                            {"data", reddit::base64(std::string(2u << 20, 'z'))}});
    if (full.status != 200) break;
  }
  EXPECT_EQ(full.status, 409) << full.text;
  EXPECT_NE(full.text.find("The disk is full"), std::string::npos) << full.text;
  EXPECT_EQ(import_folders(), std::vector<std::string>{"filler"}) << "the partial upload is gone";
  fs::remove(filler);
  EXPECT_NEAR(free_mb(), before, 1.0) << "all the room is back";
  EXPECT_EQ(service_->get("/api/reddit/import/status").body["phase"], "failed");
  service_.reset();
  ::umount2(imports.c_str(), MNT_DETACH);
}

// An import stored in a state that stopped the service (or would have): every start answers at
// once and ends the import with a reason, never in a stop at each start.
TEST_F(ImportFaults, EveryStartAnswersAfterAStoredImportThatStoppedTheService) {
  start(options(100));
  sign_in();
  ASSERT_EQ(import_files({{"export.zip", export_zip()}})["phase"], "done");
  const std::string comments = comments_csv();
  struct Case {
    const char* what;
    std::string stored_phase;
    std::string files_json;
    std::string summary_json;
    std::string file;  // the received file's bytes
    std::string phase;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a CSV with a byte that is not UTF-8, still to read", "reading",
       R"([{"name":"comments.csv","size":20,"received":20}])", "{}",
       "id,body\r\n\xff"
       "abc,text\r\n",
       "done", "comments.csv row 2"},
      {"a record whose file list has a name that is no text", "reading", R"([{"name":5,"size":1,"received":1}, 7])",
       "{}", "x", "failed", "nothing to import"},
      {"an import cut short twice in a row", "reading", R"([{"name":"comments.csv","size":0,"received":0}])",
       R"({"takenUp":2})", comments, "failed", "cut short twice in a row"},
      {"an import cut short once", "reading", R"([{"name":"comments.csv","size":0,"received":0}])", R"({"takenUp":1})",
       comments, "done", ""},
      {"a summary that is not JSON, mid read-back", "hydrating", "[]", "{not json", "", "done", ""},
  };
  for (const auto& c : cases) {
    service_->stop(SIGTERM);
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open((folder() + "/tidora-history.sqlite3").c_str(), &db), SQLITE_OK);
      sqlite3_stmt* stmt = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db,
                                   "INSERT INTO imports (account, started_at, phase, files_json, summary_json) "
                                   "VALUES ('tidora_sample', '2026-01-01T00:00:00Z', ?, ?, ?)",
                                   -1, &stmt, nullptr),
                SQLITE_OK);
      sqlite3_bind_text(stmt, 1, c.stored_phase.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 2, c.files_json.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 3, c.summary_json.c_str(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      sqlite3_finalize(stmt);
      const auto id = sqlite3_last_insert_rowid(db);
      sqlite3_close(db);
      fs::create_directories(folder() + "/imports/" + std::to_string(id));
      std::ofstream(folder() + "/imports/" + std::to_string(id) + "/0.part", std::ios::binary) << c.file;
    }
    const auto started = std::chrono::steady_clock::now();
    restart_service();
    auto first = service_->get("/api/reddit/import/status");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(first.status, 200) << c.what << ": " << first.text;
    // A bound far above the start's usual time here, not a measure of it (the benchmark has that).
    EXPECT_LT(seconds, 5.0) << c.what;
    sign_in();
    auto status = wait_for_import();
    ASSERT_TRUE(status.is_object()) << c.what;
    EXPECT_EQ(status.value("phase", ""), c.phase) << c.what << ": " << status.dump();
    EXPECT_NE(words_of(status).find(c.says), std::string::npos) << c.what << ": " << status.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(service_->get("/api/reddit/status").status, 200) << c.what << ": the service stopped";
  }
}

}  // namespace
}  // namespace tidora::service::testing

// The person's files are theirs alone: the data folder 0700 and every file the service writes in
// it 0600, on a fresh start and after an upgrade from a version that left them readable. And a
// damaged history is noticed at start and never written into.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <functional>

#include "tests/run_fixtures.h"
#include "tests/service_process.h"

namespace tidora::service::testing {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

constexpr const char* kDatabase = "/tidora-history.sqlite3";

TEST(PrivateFilesTest, TheDataFolderAndEveryFileInItAreTheOwnersAlone) {
  TempDir dir;
  const std::string folder = dir.path() + "/io.tidora.desktop";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  for (int start = 0; start < 2; ++start) {
    if (start == 1) {
      // An earlier version's leftovers: everything readable by everyone.
      chmod(folder.c_str(), 0755);
      write_file(folder + "/settings.json", "{}");
      write_file(folder + "/tidora-api.stdout.log", "old");
      for (const char* name : {kDatabase, "/tidora-history.sqlite3-wal", "/tidora-history.sqlite3-shm",
                               "/settings.json", "/tidora-api.stdout.log"}) {
        chmod((folder + name).c_str(), 0644);
      }
    }
    ServiceProcess service(folder);
    std::string error;
    ASSERT_TRUE(service.start(&error)) << error;
    ASSERT_EQ(service.post_json("/api/job-runs", sample_run("job-" + std::to_string(start), 3)).status, 200);
    EXPECT_EQ(mode_of(folder), 0700u) << "start " << start;
    for (const char* name : {kDatabase, "/tidora-history.sqlite3-wal", "/tidora-history.sqlite3-shm"}) {
      EXPECT_EQ(mode_of(folder + name), 0600u) << name << ", start " << start;
    }
    if (start == 1) {
      EXPECT_EQ(mode_of(folder + "/settings.json"), 0600u);
      EXPECT_EQ(mode_of(folder + "/tidora-api.stdout.log"), 0600u);
    }
    EXPECT_EQ(service.stop(SIGTERM), 0);
  }
}

// Damage in the middle of the file, at its head, or a file cut short: the start says so on
// standard error, and a run is refused with a message that names the file, never stored.
TEST(PrivateFilesTest, ADamagedHistoryIsNoticedAtStartAndNeverWrittenInto) {
  struct Case {
    const char* what;
    std::function<void(std::fstream&, std::streamoff size)> damage;
  };
  std::vector<Case> cases = {
      {"middle",
       [](std::fstream& f, std::streamoff size) {
         std::string junk(16384, '\x5a');
         for (int quarter = 1; quarter <= 3; ++quarter) {
           f.seekp(size * quarter / 4);
           f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }
       }},
      {"head",
       [](std::fstream& f, std::streamoff) {
         f.seekp(0);
         f.write("not a database, just text.......", 32);
       }},
      {"cut short", nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    {
      ServiceProcess service(dir.path());
      std::string error;
      ASSERT_TRUE(service.start(&error)) << error;
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(service.post_json("/api/job-runs", sample_run("job-" + std::to_string(i), 200)).status, 200);
      }
      service.stop(SIGTERM);
    }
    const std::string db = dir.path() + kDatabase;
    // Fold the WAL in first, so the damage is to the file itself.
    std::remove((db + "-wal").c_str());
    std::remove((db + "-shm").c_str());
    struct stat st {};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    if (c.damage) {
      std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
      c.damage(f, st.st_size);
    } else {
      ASSERT_EQ(truncate(db.c_str(), st.st_size / 3), 0);
    }
    ServiceProcess service(dir.path());
    std::string error;
    ASSERT_TRUE(service.start(&error)) << c.what << ": " << error;
    auto a = service.post_json("/api/job-runs", sample_run("after-damage", 1));
    EXPECT_NE(a.status, 200) << c.what << ": " << a.text.substr(0, 300);
    EXPECT_NE(a.body.value("error", "").find("tidora-history.sqlite3 is damaged"), std::string::npos)
        << c.what << ": " << a.text.substr(0, 300);
    EXPECT_NE(a.body.value("error", "").find("start Tidora again"), std::string::npos)
        << c.what << ": " << a.text.substr(0, 300);
    EXPECT_NE(service.stderr_text().find("is damaged"), std::string::npos) << c.what << ": " << service.stderr_text();
    EXPECT_NE(service.get("/api/reddit/status").status, 0) << c.what << ": the service still answers";
  }
}

}  // namespace
}  // namespace tidora::service::testing

// The import fuzzed for a fixed budget of inputs, seeded so a failure can be replayed: random
// bytes, the sandbox's real export bent a little (bytes flipped, put in, taken out, cut short),
// ZIP entries with odd names, and bombs. The reader must take each without an exception and
// within its bounds; the service must end each import (done or failed, with words), never stop,
// never hang, and stay under the import's memory bound throughout.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/utf8.h"
#include "data_export.h"
#include "inventory/export_reader.h"
#include "sample_history.h"
#include "tests/import_fixture.h"
#include "tests/zip_bytes.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

constexpr int kReaderInputs = 1500;
constexpr int kServiceInputs = 120;
constexpr double kImportMemoryMb = 64;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

class Bender {
 public:
  explicit Bender(unsigned seed) : rng_(seed) {
    const auto history = sandbox::make_sample_history(seed, 200, "tidora_sample", 1767225600);
    sandbox::ExportOptions options;
    comments_ = sandbox::export_csv(history, false, options);
    posts_ = sandbox::export_csv(history, true, options);
    zip_ = zip_bytes({{"comments.csv", comments_}, {"posts.csv", posts_}, {"saved_posts.csv", "id,permalink\n"}});
  }

  // One chosen file: its name and bytes.
  std::pair<std::string, std::string> next() {
    switch (pick(7)) {
      case 0: return {one_of({"comments.csv", "export.zip", "posts (1).csv", "x.csv"}), bytes(pick(4096))};
      case 1: return {"export.zip", bend(zip_)};
      case 2: return {"comments.csv", bend(comments_)};
      case 3: return {"export.zip", zip_.substr(0, pick(zip_.size()))};
      case 4: return {"export.zip", zip_bytes({{bytes(1 + pick(40)) + ".csv", bend(posts_)}, {bytes(pick(20)), "x"}})};
      case 5: {
        // A bomb: one entry that packs far better than text, in a field, a row or rows.
        const std::string fill(static_cast<std::size_t>(1 + pick(8)) << 20, one_of({"a", ",", "\n", "\""})[0]);
        return {"bomb.zip", zip_bytes({{"comments.csv", "id,parent,body\nc1,t3_x,\"" + fill}})};
      }
      default: return {"posts.csv", bend(posts_)};
    }
  }

  std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  std::string one_of(const std::vector<std::string>& v) { return v[pick(v.size())]; }
  std::string bytes(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(pick(256));
    return out;
  }
  // A few bytes flipped, put in or taken out.
  std::string bend(std::string text) {
    static const std::vector<std::string> kOdd = {"\"", ",", "\r", "\n", "\xff", "\xc3", "\xed\xa0\x80", "\0", "\"\""};
    for (std::size_t n = 1 + pick(8); n > 0 && !text.empty(); --n) {
      const std::size_t at = pick(text.size());
      switch (pick(3)) {
        case 0: text[at] = static_cast<char>(pick(256)); break;
        case 1: text.insert(at, pick(2) ? one_of(kOdd) : bytes(1 + pick(4))); break;
        default: text.erase(at, 1 + pick(16)); break;
      }
    }
    return text;
  }

  std::mt19937 rng_;
  std::string comments_, posts_, zip_;
};

TEST(ImportFuzz, TheReaderTakesAnyBytesWithinItsBounds) {
  const auto dir = std::filesystem::temp_directory_path() / ("import-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Bender bender(20270103);
  for (int i = 0; i < kReaderInputs; ++i) {
    auto [name, bytes] = bender.next();
    const std::string path = (dir / "0.part").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::size_t batch_bytes = 0;
    bool within = true;
    auto read = inventory::ExportReader::read({{name, path}}, [&](const std::vector<inventory::ExportRow>& rows) {
      for (const auto& row : rows) {
        within = within && row.body.size() <= 256 * 1024 && valid_utf8(row.body) && valid_utf8(row.title) &&
                 valid_utf8(row.subreddit) && valid_utf8(row.permalink);
        batch_bytes += row.body.size();
      }
      within = within && rows.size() <= inventory::ExportReader::kBatch &&
               batch_bytes <= inventory::ExportReader::kBatchBytes + 2 * 1024 * 1024;
      batch_bytes = 0;
      return Status::ok();
    });
    ASSERT_TRUE(within) << "input " << i << " (" << name << ")";
    const std::vector<std::string> words =
        read.is_ok() ? read->problems : std::vector<std::string>{read.status().message()};
    for (const auto& w : words) ASSERT_TRUE(valid_utf8(w)) << "input " << i << ": " << w;
    if (read.is_ok()) {
      for (const auto& w : read->files) ASSERT_TRUE(valid_utf8(w)) << "input " << i << ": " << w;
    }
  }
  std::filesystem::remove_all(dir);
}

class ImportFuzzService : public ImportFixture {};

TEST_F(ImportFuzzService, TheServiceEndsEveryImportAndNeverStops) {
  start(options(200));
  sign_in();
  Bender bender(20270104);
  for (int i = 0; i < kServiceInputs; ++i) {
    auto [name, bytes] = bender.next();
    auto status = import_files({{name, bytes}});
    ASSERT_TRUE(status.is_object()) << "input " << i << " (" << name << "): no end";
    if (!status.contains("refused")) {
      const std::string phase = status.value("phase", "");
      ASSERT_TRUE(phase == "done" || phase == "failed") << "input " << i << ": " << status.dump();
      if (phase == "failed") {
        EXPECT_FALSE(status.value("error", "").empty()) << "input " << i;
      }
    }
    ASSERT_EQ(service_->get("/api/reddit/status").status, 200) << "input " << i << " (" << name << ") stopped it";
  }
  if (kMemoryMeasured) {
    EXPECT_LT(peak_rss_mb(), kImportMemoryMb);
  }
}

}  // namespace
}  // namespace tidora::service::testing

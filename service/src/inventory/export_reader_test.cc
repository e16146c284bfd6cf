// Reading the data export: CSV quoting, both layouts, byte-order marks, numbered parts, files
// that must be left alone, bad rows and bad files, each fed in pieces of every size.
#include "inventory/export_reader.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "inventory/csv_reader.h"

namespace tidora::service::inventory {
namespace {

// Feeds `text` in slices of `piece` bytes and collects the records. `piece` must be above zero, or
// the loop never advances.
std::vector<std::vector<std::string>> records_of(const std::string& text, std::size_t piece) {
  std::vector<std::vector<std::string>> out;
  CsvReader reader([&out](const std::vector<std::string>& fields, std::int64_t) {
    out.push_back(fields);
    return true;
  });
  for (std::size_t i = 0; i < text.size(); i += piece) reader.feed(std::string_view(text).substr(i, piece));
  reader.finish();
  return out;
}

// Runs each text at every piece size, because the reader must carry its state across cuts. Pieces
// of one byte split the byte-order mark, each doubled quote and each CRLF; 4096 holds every text
// whole.
TEST(CsvReader, ReadsQuotedFieldsBomAndLineEndsInAnyPieces) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::vector<std::string>> want;
  };
  const std::vector<Case> cases = {
      {"plain, CRLF, no final break", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"byte-order mark dropped", "\xEF\xBB\xBFid,x\n1,2\n", {{"id", "x"}, {"1", "2"}}},
      {"comma, quote and newlines in a field",
       "id,body\n1,\"a, \"\"b\"\"\r\nc\n\nd\"\n",
       {{"id", "body"}, {"1", "a, \"b\"\r\nc\n\nd"}}},
      {"empty fields and blank lines", "id,x,y\n\n1,,\n", {{"id", "x", "y"}, {"1", "", ""}}},
      {"records of different lengths",
       "id,x,y\n1\n2,3\n4,5,6\n",
       {{"id", "x", "y"}, {"1"}, {"2", "3"}, {"4", "5", "6"}}},
      {"a quote inside an unquoted field stays", "id,x\n1,5\"6\n", {{"id", "x"}, {"1", "5\"6"}}},
      {"text that only starts like a mark",
       "\xEF"
       "a,b\n",
       {{"\xEF"
         "a",
         "b"}}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
      EXPECT_EQ(records_of(c.text, piece), c.want) << c.what << ", pieces of " << piece;
    }
  }
  // The line break after "closed" lies inside the quotes and so belongs to the field. The record
  // is still open when the text ends, which finish() must report as unterminated.
  CsvReader cut([](const std::vector<std::string>&, std::int64_t) { return true; });
  cut.feed("id,body\n1,\"never closed\n");
  EXPECT_FALSE(cut.finish());
  EXPECT_TRUE(cut.unterminated());
}

// All the accepted forms name the same second: 20:52:15 at +02:00 is 18:52:15 UTC, the fraction is
// dropped, and a time without a zone counts as UTC. A month 13, a day-first date and a date
// without a time are refused.
TEST(ExportDates, ReadsRedditsFormAndIso8601) {
  EXPECT_EQ(parse_export_date("2017-04-24 18:52:15 UTC"), 1493059935);
  EXPECT_EQ(parse_export_date("2017-04-24T18:52:15Z"), 1493059935);
  EXPECT_EQ(parse_export_date("2017-04-24T18:52:15.250Z"), 1493059935);
  EXPECT_EQ(parse_export_date("2017-04-24T20:52:15+02:00"), 1493059935);
  EXPECT_EQ(parse_export_date("2017-04-24 18:52:15"), 1493059935);
  for (const char* bad : {"", "yesterday", "2017-13-01 00:00:00 UTC", "24/04/2017", "2017-04-24"}) {
    EXPECT_FALSE(parse_export_date(bad).has_value()) << bad;
  }
}

// Gives each test its own directory of real files, since ExportReader opens paths, and collects
// the rows it hands over.
class ExportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() / ("export-test-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  ChosenFile write(const std::string& name, const std::string& text) {
    // The path on disk is only a counter with ".part", so it never matches the chosen name. A
    // reader that looked at the path instead of ChosenFile::name would fail these tests.
    const std::string path = (dir_ / (std::to_string(count_++) + ".part")).string();
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return {name, path};
  }
  // Packs the entries in the order given, which is also the order in which their rows are expected
  // back.
  ChosenFile zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = (dir_ / (std::to_string(count_++) + ".part")).string();
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [entry, text] : entries) {
      zip_fileinfo info{};
      zipOpenNewFileInZip(z, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
      zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size()));
      zipCloseFileInZip(z);
    }
    // Writes the archive's central directory; without it the file could not be opened as a ZIP.
    zipClose(z, nullptr);
    return {name, path};
  }
  Result<ReadSummary> read(const std::vector<ChosenFile>& files) {
    rows_.clear();
    return ExportReader::read(files, [this](const std::vector<ExportRow>& batch) {
      // Copies the rows, because the reader clears its batch once this callback returns.
      rows_.insert(rows_.end(), batch.begin(), batch.end());
      return Status::ok();
    });
  }

  std::filesystem::path dir_;
  int count_ = 0;
  std::vector<ExportRow> rows_;
};

// The older layout: dates in the "UTC" form, one gildings column and LF line ends. The first body
// is quoted for its comma, and the second row has no link.
const std::string kOldComments =
    "id,permalink,date,ip,subreddit,gildings,link,parent,body,media\n"
    "c1,https://www.reddit.com/r/a/comments/p1/x/c1/,2017-04-24 18:52:15 UTC,,a,0,https://www.reddit.com/r/a/comments/p1/x/,t3_p1,\"hi, there\",\n"
    "c2,https://www.reddit.com/r/a/comments/p1/x/c2/,2018-01-01 00:00:00 UTC,,a,0,,t1_c1,[deleted],\n";
// The newer layout adds a byte-order mark, CRLF, ISO dates and two more gildings columns. These
// shift link, parent and body two places, so the columns must be found by their header names.
const std::string kNewComments =
    "\xEF\xBB\xBFid,permalink,date,ip,subreddit,gildings,gildings_silver,gildings_supergold,link,parent,body,media\r\n"
    "c3,https://www.reddit.com/r/b/comments/p2/y/c3/,2025-06-01T10:00:00Z,,b,0,0,0,,t3_p2,[removed],\r\n";
const std::string kPosts =
    "id,permalink,date,ip,subreddit,gildings,title,url,body\n"
    "p9,https://www.reddit.com/r/c/comments/p9/t/,2020-02-02 02:02:02 UTC,,c,0,\"Title, with comma\",https://example.com,\n";

// Two rows from the first part, one from the second and one post make four. The ids zz9 and zz8
// would turn up as extra rows if the saved items or votes were read.
TEST_F(ExportFiles, TakesCommentsAndPostsFromAZipInBothLayoutsAndPartsAndNothingElse) {
  auto summary = read({zip("export.zip", {{"comments_1.csv", kOldComments},
                                          {"comments_2.csv", kNewComments},
                                          {"posts.csv", kPosts},
                                          {"saved_comments.csv", "id,permalink\nzz9,https://www.reddit.com/x/\n"},
                                          {"comment_votes.csv", "id,permalink,direction\nzz8,x,up\n"}})});
  ASSERT_TRUE(summary.is_ok()) << summary.status().message();
  ASSERT_EQ(rows_.size(), 4u);
  EXPECT_EQ(rows_[0].fullname, "t1_c1");
  EXPECT_EQ(rows_[0].body, "hi, there");
  EXPECT_EQ(rows_[0].created_utc, 1493059935);
  EXPECT_EQ(rows_[0].subreddit, "a");
  EXPECT_EQ(rows_[1].body, "[deleted]");
  EXPECT_EQ(rows_[2].fullname, "t1_c3");
  EXPECT_EQ(rows_[2].body, "[removed]");
  EXPECT_EQ(rows_[3].fullname, "t3_p9");
  EXPECT_TRUE(rows_[3].is_post);
  EXPECT_EQ(rows_[3].title, "Title, with comma");
  // Counts the two comment parts and the posts file; the ignored entries are not listed.
  EXPECT_EQ(summary->files.size(), 3u);
  EXPECT_EQ(summary->problem_count, 0);
}

// The header is row 1 and kOldComments fills rows 2 and 3, so the added lines are rows 4 and 5.
// That leaves c1, c2, c4 and the post: four rows, two problems, one skipped.
TEST_F(ExportFiles, ReadsLooseCsvFilesAndReportsBadRowsByFileAndRow) {
  auto summary = read({write("comments.csv", kOldComments + "BAD ID!,x,2019-01-01 00:00:00 UTC,,a,0,,,t,\n" +
                                                 "c4,x,last tuesday,,a,0,,,t,\n"),
                       write("posts.csv", kPosts), write("saved_posts.csv", "id,permalink\nq1,x\n")});
  ASSERT_TRUE(summary.is_ok()) << summary.status().message();
  EXPECT_EQ(rows_.size(), 4u) << "the bad id is skipped; the bad date keeps its row";
  EXPECT_EQ(summary->skipped, 1);
  ASSERT_EQ(summary->problems.size(), 2u);
  EXPECT_EQ(summary->problems[0], "comments.csv row 4: the id \"BAD ID!\" is not a Reddit id; the row was skipped.");
  EXPECT_NE(summary->problems[1].find("comments.csv row 5: the date \"last tuesday\""), std::string::npos);
}

// Each case must fail with a message containing the given part, which names the file wherever a
// single file is at fault. The files fail at different stages: by name, by ZIP contents, at the
// header, at the end of the text, or after all were passed over.
TEST_F(ExportFiles, RefusesFilesThatAreNotTheExportNamingTheFile) {
  struct Case {
    std::vector<ChosenFile> files;
    std::string message_part;
  };
  std::vector<Case> cases = {
      {{write("notes.txt", "hello")}, "notes.txt is neither a ZIP archive nor a CSV file"},
      {{zip("photos.zip", {{"a.jpg", "x"}, {"saved_posts.csv", "id\n1\n"}})},
       "photos.zip holds no comments.csv or posts.csv"},
      {{write("comments.csv", "name,body\nx,y\n")}, "comments.csv has no `id` column"},
      {{write("posts.csv", "")}, "posts.csv is empty"},
      {{write("comments.csv", "id,body\nc1,\"cut off")}, "comments.csv ends inside a quoted field"},
      {{write("broken.zip", std::string("PK\x03\x04", 4) + "garbage")}, "broken.zip"},
      {{write("saved_comments.csv", "id,permalink\nq1,x\n")}, "None of the chosen files is comments.csv or posts.csv"},
  };
  for (const auto& c : cases) {
    auto summary = read(c.files);
    ASSERT_FALSE(summary.is_ok()) << c.message_part;
    EXPECT_NE(summary.status().message().find(c.message_part), std::string::npos) << summary.status().message();
  }
}

}  // namespace
}  // namespace tidora::service::inventory

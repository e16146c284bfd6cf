// Reading the data export: CSV quoting, both layouts, byte-order marks, numbered parts, files
// that must be left alone, bad rows and bad files, each fed in pieces of every size.
#include "inventory/export_reader.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/utf8.h"
#include "inventory/csv_reader.h"

namespace tidora::service::inventory {
namespace {

// Feeds the text in slices of `piece` bytes, which must be above zero or the loop would not
// advance. substr() shortens the last slice. The callback never stops the reader, so the results
// of feed() and finish() are not needed here.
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

// The same text must give the same records wherever the slices fall, since CsvReader carries its
// state from one feed() to the next.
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
    // Pieces of one byte part CR from LF, the two quotes of a doubled quote, and the three bytes
    // of the byte-order mark. At 4096 each of these texts arrives whole.
    for (std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
      EXPECT_EQ(records_of(c.text, piece), c.want) << c.what << ", pieces of " << piece;
    }
  }
  // This callback never stops the reading, so the false from finish() can come only from the open
  // quote.
  CsvReader cut([](const std::vector<std::string>&, std::int64_t) { return true; });
  cut.feed("id,body\n1,\"never closed\n");
  EXPECT_FALSE(cut.finish());
  EXPECT_TRUE(cut.unterminated());
}

// All the accepted forms name one instant. A fraction of a second is dropped, and a time without a
// zone is read as UTC.
TEST(ExportDates, ReadsRedditsFormAndIso8601) {
  EXPECT_EQ(parse_export_date("2017-04-24 18:52:15 UTC"), 1493059935);
  EXPECT_EQ(parse_export_date("2017-04-24T18:52:15Z"), 1493059935);
  EXPECT_EQ(parse_export_date("2017-04-24T18:52:15.250Z"), 1493059935);
  // 20:52:15 at two hours ahead of UTC is 18:52:15 UTC, so the offset has to be subtracted.
  EXPECT_EQ(parse_export_date("2017-04-24T20:52:15+02:00"), 1493059935);
  EXPECT_EQ(parse_export_date("2017-04-24 18:52:15"), 1493059935);
  // Month 13 has the right shape but no meaning, and the last text is a date without a time; both
  // must give no value rather than a guess.
  for (const char* bad : {"", "yesterday", "2017-13-01 00:00:00 UTC", "24/04/2017", "2017-04-24"}) {
    EXPECT_FALSE(parse_export_date(bad).has_value()) << bad;
  }
}

// Gives each test its own directory, helpers that write chosen files into it, and a read() that
// gathers the rows. Names on disk come from a counter, so two chosen files may share a name
// without overwriting each other.
class ExportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in separate processes
    // out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("export-test-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The path ends in .part whatever the chosen name is, so a test passes only if the reader judges
  // the name the person gave and not the path.
  ChosenFile write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / (std::to_string(count_++) + ".part")).string();
    std::ofstream(path, std::ios::binary) << text;
    return {name, path};
  }
  // `encrypted` marks every entry as encrypted (bit 0 of its flags), as a ZIP with a password has.
  ChosenFile zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                 bool encrypted = false) {
    const std::string path = (dir_ / (std::to_string(count_++) + ".part")).string();
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [entry, text] : entries) {
      zip_fileinfo info{};
      zipOpenNewFileInZip(z, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
      zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size()));
      zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
    // The entries are written as usual and just their flags are changed afterwards. That is enough
    // for these tests, because the reader refuses on the flag before it unpacks anything.
    if (encrypted) {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      for (std::size_t at = 0; at + 10 < bytes.size(); ++at) {
        // A local file header starts with PK 3 4 and has its flags at offset 6; the central
        // directory record on the next line has them at offset 8. The loop bound keeps both
        // offsets inside the file.
        if (bytes.compare(at, 4, "PK\x03\x04") == 0) bytes[at + 6] |= 1;
        if (bytes.compare(at, 4, "PK\x01\x02") == 0) bytes[at + 8] |= 1;
      }
      f.seekp(0);
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return {name, path};
  }
  // Rows are cleared first, so one test may read several times and see just the rows of the latest
  // call. Batches are joined in the order they arrive.
  Result<ReadSummary> read(const std::vector<ChosenFile>& files) {
    rows_.clear();
    return ExportReader::read(files, [this](const std::vector<ExportRow>& batch) {
      rows_.insert(rows_.end(), batch.begin(), batch.end());
      return Status::ok();
    });
  }

  std::filesystem::path dir_;
  int count_ = 0;
  std::vector<ExportRow> rows_;
};

// The older layout: the first body is quoted because it holds a comma, and the second row has an
// empty link. The date of c1 is the instant used in the date test, 1493059935.
const std::string kOldComments =
    "id,permalink,date,ip,subreddit,gildings,link,parent,body,media\n"
    "c1,https://www.reddit.com/r/a/comments/p1/x/c1/,2017-04-24 18:52:15 UTC,,a,0,https://www.reddit.com/r/a/comments/p1/x/,t3_p1,\"hi, there\",\n"
    "c2,https://www.reddit.com/r/a/comments/p1/x/c2/,2018-01-01 00:00:00 UTC,,a,0,,t1_c1,[deleted],\n";
// The newer layout differs in each way that could upset a reader: a byte-order mark, CRLF, ISO
// dates and two more gildings columns. Body and parent therefore sit at other positions and must
// be found through the header.
const std::string kNewComments =
    "\xEF\xBB\xBFid,permalink,date,ip,subreddit,gildings,gildings_silver,gildings_supergold,link,parent,body,media\r\n"
    "c3,https://www.reddit.com/r/b/comments/p2/y/c3/,2025-06-01T10:00:00Z,,b,0,0,0,,t3_p2,[removed],\r\n";
const std::string kPosts =
    "id,permalink,date,ip,subreddit,gildings,title,url,body\n"
    "p9,https://www.reddit.com/r/c/comments/p9/t/,2020-02-02 02:02:02 UTC,,c,0,\"Title, with comma\",https://example.com,\n";

// Two rows come from the first part and one from each of the other four entries, six in all, in
// the order of the archive. That order is what lets the checks below use fixed indexes.
TEST_F(ExportFiles, TakesCommentsPostsAndTracesFromAZipInBothLayoutsAndParts) {
  auto summary = read({zip("export.zip", {{"comments_1.csv", kOldComments},
                                          {"comments_2.csv", kNewComments},
                                          {"posts.csv", kPosts},
                                          {"saved_comments.csv", "id,permalink\nzz9,https://www.reddit.com/x/\n"},
                                          {"comment_votes.csv", "id,permalink,direction\nzz8,x,up\n"}})});
  // This has to be an ASSERT, since the lines below read the summary's value and index into the
  // rows.
  ASSERT_TRUE(summary.is_ok()) << summary.status().message();
  ASSERT_EQ(rows_.size(), 6u);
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
  // The traces are keyed by their kind and never taken for the person's own comments.
  EXPECT_EQ(rows_[4].fullname, "saved:t1_zz9");
  EXPECT_EQ(rows_[5].fullname, "vote:t1_zz8");
  // The saved comments and the votes count as files read, beside the two comment parts and the
  // posts.
  EXPECT_EQ(summary->files.size(), 5u);
  EXPECT_EQ(summary->problem_count, 0);
}

// Header is row 1 and the two good comments are rows 2 and 3, so the bad id is row 4 and the bad
// date row 5.
TEST_F(ExportFiles, ReadsLooseCsvFilesAndReportsBadRowsByFileAndRow) {
  auto summary = read({write("comments.csv", kOldComments + "BAD ID!,x,2019-01-01 00:00:00 UTC,,a,0,,,t,\n" +
                                                 "c4,x,last tuesday,,a,0,,,t,\n"),
                       write("posts.csv", kPosts), write("saved_posts.csv", "id,permalink\nq1,x\n")});
  ASSERT_TRUE(summary.is_ok()) << summary.status().message();
  // Two good comments, c4 with its unreadable date, one post and one saved post make five.
  EXPECT_EQ(rows_.size(), 5u) << "the bad id is skipped; the bad date keeps its row; the saved post is a trace";
  // One skipped row but two problems: the bad date is reported although its row is kept.
  EXPECT_EQ(summary->skipped, 1);
  ASSERT_EQ(summary->problems.size(), 2u);
  EXPECT_EQ(summary->problems[0], "comments.csv row 4: the id \"BAD ID!\" is not a Reddit id; the row was skipped.");
  EXPECT_NE(summary->problems[1].find("comments.csv row 5: the date \"last tuesday\""), std::string::npos);
}

// Each case must fail as a whole and say which file is to blame. The message parts also tell apart
// refusals that are close to each other, such as a file left out by its name and one whose header
// lacks `id`.
TEST_F(ExportFiles, RefusesFilesThatAreNotTheExportNamingTheFile) {
  struct Case {
    std::vector<ChosenFile> files;
    std::string message_part;
  };
  // broken.zip carries the ZIP signature and so fails when it is opened as an archive, while
  // cut.zip has just the name and fails on that. In bomb.zip the 20 MB of one letter pack so
  // tightly that the ratio stops it inside the first data row; with the header as row 1, that is
  // "near row 2".
  std::vector<Case> cases = {
      {{write("notes.txt", "hello")}, "nothing to import. notes.txt is not the comments or posts"},
      {{zip("photos.zip", {{"a.jpg", "x"}, {"notes.csv", "id\n1\n"}})},
       "photos.zip holds no comments.csv or posts.csv"},
      {{write("comments.csv", "name,body\nx,y\n")}, "comments.csv has no `id` column"},
      {{write("comments.csv", "id,body\nc1,\"cut off")}, "comments.csv ends inside a quoted field"},
      {{write("broken.zip", std::string("PK\x03\x04", 4) + "garbage")}, "broken.zip"},
      {{write("cut.zip", "not a zip at all")}, "cut.zip is not a ZIP archive Tidora can open"},
      {{zip("locked.zip", {{"comments.csv", kOldComments}}, /*encrypted=*/true)},
       "locked.zip: comments.csv is encrypted"},
      {{zip("bomb.zip", {{"comments.csv", "id,body\nc1,\"" + std::string(20 << 20, 'a') + "\"\n"}})},
       "bomb.zip: comments.csv unpacks to more than 100 times its packed size (near row 2)"},
      {{write("messages.csv", "id,permalink\nq1,x\n")}, "None of the chosen files is comments.csv or posts.csv"},
  };
  for (const auto& c : cases) {
    auto summary = read(c.files);
    ASSERT_FALSE(summary.is_ok()) << c.message_part;
    EXPECT_NE(summary.status().message().find(c.message_part), std::string::npos) << summary.status().message();
  }
}

// Every text the summary and the rows carry can go into a JSON answer.
void expect_all_utf8(const ReadSummary& summary, const std::vector<ExportRow>& rows, const std::string& what) {
  // Uses EXPECT throughout, so one run reports each text that is not valid and not just the first.
  for (const auto* list : {&summary.problems, &summary.files, &summary.ignored})
    for (const auto& text : *list) EXPECT_TRUE(valid_utf8(text)) << what << ": " << text;
  for (const auto& row : rows)
    for (const auto* text : {&row.fullname, &row.body, &row.title, &row.subreddit, &row.permalink})
      EXPECT_TRUE(valid_utf8(*text)) << what << ": " << *text;
}

// Runs the reader with limits small enough to trace by hand: 8 bytes a field, 20 bytes a record, 4
// fields. After each overlong record the next one must come through whole, which shows that the
// state is reset.
TEST(CsvReader, BoundsFieldsRecordsAndFieldCountWhateverTheText) {
  // Each record as its fields joined by "|", or "!" when it was marked overlong (and handed over empty).
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> want;
  };
  // The first field has 9 bytes against 8. In the second case each field fits, but 7 + 7 + 7 is 21
  // against 20. In the third the fourth comma is the one too many. The last case makes sure that a
  // single overlong field, handed over empty, is not dropped as a blank line.
  const std::vector<Case> cases = {
      {"a field past its bound", "a,b\n123456789,x\nc,d\n", {"a|b", "!", "c|d"}},
      {"a record past its bound", "aaaaaaa,bbbbbbb,ccccccc\nc\n", {"!", "c"}},
      {"more fields than allowed", "1,2,3,4,5,6\nx\n", {"!", "x"}},
      {"a quoted field past its bound over lines", "\"0123456789\nabc\",x\ny\n", {"!", "y"}},
      {"a line that is one overlong field", "0123456789012\nz\n", {"!", "z"}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {1u, 3u, 4096u}) {
      std::vector<std::string> got;
      // The callback needs the reader, which does not exist yet when the callback is made. The
      // pointer is set after construction and before the first feed(), the earliest moment the
      // callback can run.
      CsvReader* self = nullptr;
      CsvReader reader(
          [&](const std::vector<std::string>& fields, std::int64_t) {
            std::string joined;
            for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? "|" : "") + fields[i];
            // overlong() must be asked here, inside the callback, because the reader resets it as
            // soon as the callback returns.
            got.push_back(joined + (self->overlong() ? "!" : ""));
            return true;
          },
          CsvReader::Limits{8, 20, 4});
      self = &reader;
      for (std::size_t i = 0; i < c.text.size(); i += piece) reader.feed(std::string_view(c.text).substr(i, piece));
      reader.finish();
      EXPECT_EQ(got, c.want) << c.what << ", pieces of " << piece;
    }
  }
}

// Copies renamed by a browser or by hand are still taken, by a looser name or by their header: "my
// backup.csv" says nothing in its name, but its columns are those of posts.
TEST_F(ExportFiles, ForgivesEmptyFilesOtherNamesAndLeavesOutWhatIsNotTheExport) {
  auto summary =
      read({write("comments (1).csv", kOldComments), write("posts.csv", ""),
            write("posts_2.csv", "id,permalink,date,ip,subreddit,gildings,title,url,body\r\n"),
            write("Comments-3.CSV", kNewComments), write("my backup.csv", kPosts), write(".DS_Store", "\0\0\1"),
            write("notes.csv", "a,b\n1,2\n"), write("saved_posts.csv", "id,permalink\nq1,x\n")});
  ASSERT_TRUE(summary.is_ok()) << summary.status().message();
  std::vector<std::string> names;
  for (const auto& row : rows_) names.push_back(row.fullname);
  // Rows keep the order of the chosen files. The empty posts.csv and the header-only posts_2.csv
  // add none.
  EXPECT_EQ(names, (std::vector<std::string>{"t1_c1", "t1_c2", "t1_c3", "t3_p9", "saved:t3_q1"}));
  // Files without rows are listed as read all the same, so the person sees that they were
  // accepted.
  EXPECT_EQ(summary->files, (std::vector<std::string>{"comments (1).csv", "posts.csv", "posts_2.csv", "Comments-3.CSV",
                                                      "my backup.csv", "saved_posts.csv"}));
  EXPECT_EQ(summary->ignored, (std::vector<std::string>{
                                  ".DS_Store is not the comments or posts of Reddit's data export; it was left out.",
                                  "notes.csv is not the comments or posts of Reddit's data export; it was left out."}));
  // Inside a ZIP the export's other parts are left out without a line; an empty part has no rows.
  auto zipped = read({zip("export.zip", {{"comments.csv", ""}, {"posts.csv", kPosts}, {"notes.csv", "a\n1\n"}})});
  ASSERT_TRUE(zipped.is_ok()) << zipped.status().message();
  // The second read() cleared the rows of the first, so this is the one post from the ZIP.
  EXPECT_EQ(rows_.size(), 1u);
  // A loose notes.csv earned a line above; the same kind of file inside the archive must leave
  // none.
  EXPECT_TRUE(zipped->ignored.empty());
}

// Covers the places where a bad byte can enter: id, body, header, a CSV in an archive, and an
// entry's own name. Each read must succeed, and the replacement character must show up in place of
// the byte.
TEST_F(ExportFiles, BytesThatAreNotUtf8AreReplacedAndNamedByFileAndRow) {
  struct Case {
    const char* what;
    std::vector<ChosenFile> files;
    std::vector<std::string> bodies;
    std::string problem;  // a problem begins so
  };
  // The bad id loses its row, so no bodies are expected, yet the read succeeds because the file
  // itself was read. A bad byte in a header column reports nothing, since the header is not a row,
  // and the intact `body` column is still found.
  const std::vector<Case> cases = {
      {"in an id",
       {write("comments.csv",
              "id,body\r\n\xff"
              "abc,text\r\n")},
       {},
       "comments.csv row 2: the id \"\xEF\xBF\xBD"
       "abc\""},
      {"in a body",
       {write("comments.csv", "id,body\nc1,te\xffxt\n")},
       {"te\xEF\xBF\xBDxt"},
       "comments.csv row 2: bytes that"},
      {"in a header", {write("comments.csv", "id,bo\xc3(dy,body\nc1,x,y\n")}, {"y"}, ""},
      {"in a CSV inside a ZIP",
       {zip("export.zip", {{"comments.csv", "id,body\nc1,\xfe\n"}})},
       {"\xEF\xBF\xBD"},
       "export.zip: comments.csv row 2: bytes that"},
      {"in a ZIP entry's name",
       {zip("export.zip", {{"d\xffir/comments.csv", "id,parent,body\nc1,t3_x,ok\n"}})},
       {"ok"},
       ""},
  };
  for (const auto& c : cases) {
    auto summary = read(c.files);
    ASSERT_TRUE(summary.is_ok()) << c.what << ": " << summary.status().message();
    std::vector<std::string> bodies;
    for (const auto& row : rows_) bodies.push_back(row.body);
    EXPECT_EQ(bodies, c.bodies) << c.what;
    // An empty `problem` means that the case makes no claim about problems, not that there must be
    // none.
    if (!c.problem.empty()) {
      EXPECT_TRUE(std::any_of(summary->problems.begin(), summary->problems.end(),
                              [&](const std::string& p) { return p.rfind(c.problem, 0) == 0; }))
          << c.what << ": " << ::testing::PrintToString(summary->problems);
    }
    expect_all_utf8(*summary, rows_, c.what);
  }
}

// ZIP64 records and the data-descriptor flag that a streamed archive carries, each in a folder.
TEST_F(ExportFiles, ReadsZip64EntriesAndEntriesWithADataDescriptor) {
  // Built by hand because the zip() helper has no way to set the flags or the ZIP64 option needed
  // here.
  const std::string path = (dir_ / "streamed.part").string();
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  for (const auto& [entry, text] : std::vector<std::pair<std::string, std::string>>{
           {"Reddit export/comments.csv", kNewComments}, {"Reddit export/posts.csv", kPosts}}) {
    // Flag 8 is bit 3, which says that the sizes and checksum follow the entry's data. The reader
    // must then take them from the central directory.
    zip_fileinfo info{};
    zipOpenNewFileInZip4_64(z, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                            0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, /*flagBase=*/8,
                            /*zip64=*/1);
    zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size()));
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
  auto summary = read({{"export.zip", path}});
  ASSERT_TRUE(summary.is_ok()) << summary.status().message();
  // One row from each entry also shows that the folder in front of a name does not keep it from
  // being recognised.
  ASSERT_EQ(rows_.size(), 2u);
  EXPECT_EQ(rows_[0].fullname, "t1_c3");
  EXPECT_EQ(rows_[1].fullname, "t3_p9");
}

// 300 KB is over the 256 KB field limit but under the 1 MB record limit, so it is the field limit
// that acts. c2 is quoted and c3 is not, which takes the text through both of CsvReader's ways of
// appending, and each value spans more than one 256 KB block.
TEST_F(ExportFiles, ARowPastTheBoundsIsSkippedByFileAndRowAndTheRestRead) {
  const std::string huge = std::string(300 * 1024, 'x');
  auto summary = read({write("comments.csv", "id,body\nc1,a\nc2,\"" + huge + "\"\nc3," + huge + "\nc4,b\n")});
  ASSERT_TRUE(summary.is_ok()) << summary.status().message();
  ASSERT_EQ(rows_.size(), 2u);
  // c4 directly follows two overlong rows, so its arrival shows that reading picks up again at the
  // right line.
  EXPECT_EQ(rows_[1].fullname, "t1_c4");
  // Rows 3 and 4 are c2 and c3, since the header is row 1 and c1 is row 2.
  EXPECT_EQ(summary->skipped, 2);
  ASSERT_EQ(summary->problems.size(), 2u);
  EXPECT_EQ(summary->problems[0].rfind("comments.csv row 3: the row is longer than any Reddit comment or post", 0), 0u)
      << summary->problems[0];
  EXPECT_EQ(summary->problems[1].rfind("comments.csv row 4: ", 0), 0u) << summary->problems[1];
}

}  // namespace
}  // namespace tidora::service::inventory

// The export's cell and page safety: CSV quoting and the formula guard, HTML escaping, item links;
// and that it reads a saved copy under the member names the shared statement of its shape gives.
#include "store/copy_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tidora/html_escape.h"

namespace tidora::service::store {
namespace {

// The cases pin both halves of the rule. Quotes inside a quoted cell are doubled, and a formula's
// apostrophe goes inside the quotes, so +1 comes out as "'+1" with its quotes. The guard looks at
// the first character alone: a=b stays bare although it holds an equals sign.
TEST(CopyExport, CsvCellsAreQuotedWhenNeededAndFormulasNeutralised) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a, b", "\"a, b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "\"'+1\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tcmd", "\"'\tcmd\""},
      {"a=b", "a=b"},
  };
  for (const auto& [cell, expected] : cases) EXPECT_EQ(csv_cell(cell), expected) << cell;
}

TEST(CopyExport, HtmlPageEscapesItemTextAndNamesTheLink) {
  auto writer = ExportWriter::make(ExportFormat::kHtml, "2026-12-18T10:00:00Z");
  nlohmann::json record = {{"action", "edit"},
                           {"item",
                            {{"service", "reddit"},
                             {"type", "post"},
                             {"remoteId", "t3_abc"},
                             {"title", "<b>bold</b> & \"quoted\""},
                             {"body", "<script>alert('x')</script>"},
                             {"location", "r/<i>"},
                             {"createdAt", "2024-01-01T00:00:00.000Z"}}}};
  // The whole document is joined before checking, so the absence checks below cover the page's own
  // head and foot as well as the copy.
  std::string page = writer->begin() + writer->copy(record) + writer->end();
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>bold"), std::string::npos);
  // The absence checks would also pass if the text were dropped; finding the escaped form shows
  // that it is still on the page.
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;"), std::string::npos);
  EXPECT_NE(page.find("r/&lt;i&gt;"), std::string::npos);
  // With no raw member to give a permalink, the link is built from remoteId: t3_abc loses its t3_
  // prefix and becomes /comments/abc/.
  EXPECT_NE(page.find("href=\"https://www.reddit.com/comments/abc/\""), std::string::npos);
  // Self-contained: no script, no outside style sheet or image.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("src="), std::string::npos);
}

TEST(CopyExport, ItemLinksPreferThePermalink) {
  EXPECT_EQ(item_link({{"service", "reddit"}, {"remoteId", "t1_c"}, {"raw", {{"permalink", "/r/a/comments/p/t/c/"}}}}),
            "https://www.reddit.com/r/a/comments/p/t/c/");
  // A comment's address needs its post too: link_id t3_p and remoteId t1_c give /comments/p/_/c/,
  // with _ standing where the title would be.
  EXPECT_EQ(item_link({{"service", "reddit"}, {"remoteId", "t1_c"}, {"raw", {{"link_id", "t3_p"}}}}),
            "https://www.reddit.com/comments/p/_/c/");
  // A comment id alone does not tell which post it belongs to, so no link is expected rather than
  // a guessed one.
  EXPECT_EQ(item_link({{"service", "reddit"}, {"remoteId", "t1_c"}}), "");
  // A permalink that is not a path on the site must not reach an href, so the answer is empty.
  EXPECT_EQ(item_link({{"service", "reddit"}, {"remoteId", "t1_c"}, {"raw", {{"permalink", "javascript:alert(1)"}}}}),
            "");
}

// formats/saved-copy.json: the saved copy's shape as the page makes it (the page's tests check it).
nlohmann::json saved_copy_statement() {
  std::ifstream in(TIDORA_FORMATS_DIR "/saved-copy.json");
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, a missing or broken file parses to a discarded value, which the caller's
  // is_object check turns into a readable failure.
  return nlohmann::json::parse(text.str(), nullptr, false);
}

TEST(CopyExport, ReadsTheStatedShapeOfASavedCopyAndNamesItsFilesAsStated) {
  const auto statement = saved_copy_statement();
  ASSERT_TRUE(statement.is_object()) << "formats/saved-copy.json cannot be read";
  // Indexing a const JSON value does not create absent members, so the statement must hold every
  // name looked up from here on.
  const auto& copy = statement["example"];
  const auto& item = copy["item"];
  const auto& names = statement["exportFileNames"];
  EXPECT_EQ(export_file_name(ExportFormat::kJson), names["json"]);
  EXPECT_EQ(export_file_name(ExportFormat::kCsv), names["csv"]);
  EXPECT_EQ(export_file_name(ExportFormat::kHtml), names["html"]);

  // Every stated member the export shows comes out of it: the page and the service agree on the names.
  auto csv = ExportWriter::make(ExportFormat::kCsv, "2026-12-18T11:00:00Z");
  // Only copy() is called, so the text is one row without what begin() writes.
  const std::string row = csv->copy(copy);
  const std::string link = "https://www.reddit.com" + item["raw"]["permalink"].get<std::string>();
  std::string expected;
  // The order here is the column order. Reddit and Replace + delete are written out because the
  // export shows labels there; score is a number, hence dump().
  for (const std::string& cell :
       {copy["archivedAt"].get<std::string>(), std::string("Reddit"), item["type"].get<std::string>(),
        item["location"].get<std::string>(), item["createdAt"].get<std::string>(), item["title"].get<std::string>(),
        item["body"].get<std::string>(), item["score"].dump(), std::string("Replace + delete"),
        item["id"].get<std::string>(), link}) {
    // The comma is left out only while expected is still empty, which relies on the first cell,
    // archivedAt, having text.
    expected += (expected.empty() ? "" : ",") + csv_cell(cell);
  }
  EXPECT_EQ(row, expected + "\r\n");

  auto html = ExportWriter::make(ExportFormat::kHtml, "2026-12-18T11:00:00Z");
  const std::string page = html->copy(copy);
  for (const char* member : {"title", "body", "location", "createdAt", "type"}) {
    EXPECT_NE(page.find(html_escape(item[member].get<std::string>())), std::string::npos) << member;
  }
  EXPECT_NE(page.find("href=\"" + link + "\""), std::string::npos);

  auto json = ExportWriter::make(ExportFormat::kJson, "2026-12-18T11:00:00Z");
  // begin() and end() are needed here, since a copy's text alone is not the full document with its
  // copies array.
  const auto whole = nlohmann::json::parse(json->begin() + json->copy(copy) + json->end());
  EXPECT_EQ(whole["copies"][0], copy) << "the JSON export keeps every member as it is";
}

}  // namespace
}  // namespace tidora::service::store

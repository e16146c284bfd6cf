// The export's cell and page safety: CSV quoting and the formula guard, HTML escaping, item links.
#include "store/copy_export.h"

#include <gtest/gtest.h>

namespace tidora::service::store {
namespace {

// Each pair is a raw cell and the exact text expected in the file, outer quotes included. The
// formula cases cover both guards at once: a leading apostrophe inside the quotes, and inner
// quotes doubled.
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

// Puts markup into the title, body and location, then checks both that the raw tags are gone and
// that their escaped forms are present. Checking absence alone would also pass if the text had
// been dropped.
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
  // The pieces are joined as an export would send them, so the checks see the whole page, its
  // header included.
  std::string page = writer->begin() + writer->copy(record) + writer->end();
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>bold"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;"), std::string::npos);
  EXPECT_NE(page.find("r/&lt;i&gt;"), std::string::npos);
  // The record has no raw member, so the link must come from the t3_ id.
  EXPECT_NE(page.find("href=\"https://www.reddit.com/comments/abc/\""), std::string::npos);
  // Self-contained: no script, no outside style sheet or image.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("src="), std::string::npos);
}

// Covers the order of choice for one comment id: permalink, then the ids, then nothing.
TEST(CopyExport, ItemLinksPreferThePermalink) {
  EXPECT_EQ(item_link({{"service", "reddit"}, {"remoteId", "t1_c"}, {"raw", {{"permalink", "/r/a/comments/p/t/c/"}}}}),
            "https://www.reddit.com/r/a/comments/p/t/c/");
  EXPECT_EQ(item_link({{"service", "reddit"}, {"remoteId", "t1_c"}, {"raw", {{"link_id", "t3_p"}}}}),
            "https://www.reddit.com/comments/p/_/c/");
  // A comment id without its post's id cannot be turned into an address.
  EXPECT_EQ(item_link({{"service", "reddit"}, {"remoteId", "t1_c"}}), "");
  // A permalink that is not a path is passed over, and without link_id no other source is left.
  EXPECT_EQ(item_link({{"service", "reddit"}, {"remoteId", "t1_c"}, {"raw", {{"permalink", "javascript:alert(1)"}}}}),
            "");
}

}  // namespace
}  // namespace tidora::service::store

/*
 * Checks plan_file_choice against a table of accepted types, comparing title and folder for each
 * row and then the filter that belongs to the title. The table runs with multiple set, so the
 * single-file title has its own check at the end.
 */
#include "platform/file_choice.h"

#include <gtest/gtest.h>

namespace tidora::shell::platform {
namespace {

TEST(FileChoice, TheDataExportChooserIsTitledForItOpensInDownloadsAndShowsZipAndCsv) {
  struct Case {
    std::vector<std::string> accepted;
    std::string downloads;
    std::string title;
    std::string folder;
  };
  // The mixed ZIP and PNG row shows that one foreign type is enough to lose the export dialog, and
  // the empty list that accepting anything does too. An empty folder leaves the place to the
  // toolkit.
  const Case cases[] = {
      {{"application/zip", "text/csv"}, "/home/ana/Downloads", "Choose your Reddit data export", "/home/ana/Downloads"},
      {{".zip", ".csv", "application/zip", "text/csv"},
       "/home/ana/Downloads",
       "Choose your Reddit data export",
       "/home/ana/Downloads"},
      {{"application/zip"}, "", "Choose your Reddit data export", "/home/ana"},  // no Downloads folder
      {{"image/png"}, "/home/ana/Downloads", "Choose files", ""},
      {{}, "/home/ana/Downloads", "Choose files", ""},
      {{"application/zip", "image/png"}, "/home/ana/Downloads", "Choose files", ""},
  };
  for (const auto& c : cases) {
    const FileChoice choice = plan_file_choice(c.accepted, true, c.downloads, "/home/ana");
    EXPECT_EQ(choice.title, c.title) << c.accepted.size();
    EXPECT_EQ(choice.folder, c.folder) << c.title;
    EXPECT_TRUE(choice.multiple);
    // The expected title tells which branch the row took, and so whether a filter must be there.
    if (c.title == "Choose your Reddit data export") {
      EXPECT_EQ(choice.filter_name, "Reddit data export (ZIP or CSV)");
      EXPECT_EQ(choice.patterns, (std::vector<std::string>{"*.zip", "*.ZIP", "*.csv", "*.CSV"}));
    } else {
      EXPECT_TRUE(choice.patterns.empty());
    }
  }
  EXPECT_EQ(plan_file_choice({"text/plain"}, false, "", "/h").title, "Choose a file");
}

}  // namespace
}  // namespace tidora::shell::platform

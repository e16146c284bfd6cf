// The Linux folders: the application data folder from the XDG rules, and the resource folder
// beside the executable.
#include "app_paths.h"

#include <gtest/gtest.h>

#include "processes.h"

namespace tidora::shell {
namespace {

// Each row gives the two variables and the folder they should yield. The rows cover an absolute
// XDG path winning over HOME, unset, empty and relative XDG values falling back to HOME, and no
// usable value at all.
TEST(AppPaths, ApplicationDataFolderFollowsXdgRules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  } cases[] = {
      {"/data", "/home/p", "/data/io.tidora.desktop"},
      {nullptr, "/home/p", "/home/p/.local/share/io.tidora.desktop"},
      {"", "/home/p", "/home/p/.local/share/io.tidora.desktop"},
      {"relative/data", "/home/p", "/home/p/.local/share/io.tidora.desktop"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "relative-home", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto folder = application_data_folder(c.xdg, c.home, "io.tidora.desktop");
    // The assertion ends the test on a mismatch, so expected can be dereferenced below. A null xdg
    // is printed as a dash because a null C string must not be streamed.
    ASSERT_EQ(folder.has_value(), c.expected.has_value()) << (c.xdg ? c.xdg : "-");
    if (folder) {
      EXPECT_EQ(folder->string(), *c.expected);
      EXPECT_EQ(folder->filename(), "io.tidora.desktop");
    }
  }
}

// The same question is asked before and after the folder is created, so only its presence can
// change the answer.
TEST(AppPaths, ResourceFolderIsLibTidoraBesideBinOnlyWhenPresent) {
  testing::TempDir root;
  std::filesystem::create_directories(root.path() / "bin");
  EXPECT_FALSE(resource_folder(root.path() / "bin").has_value());
  std::filesystem::create_directories(root.path() / "lib" / "tidora");
  const auto found = resource_folder(root.path() / "bin");
  ASSERT_TRUE(found.has_value());
  // Path equality compares component by component, so an answer still holding bin/.. would not
  // match.
  EXPECT_EQ(*found, root.path() / "lib" / "tidora");
}

}  // namespace
}  // namespace tidora::shell

// The bundle check on small UI build folders: what may be embedded, and what fails the build.
#include "bundle_manifest.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

namespace tidora::bundle {
namespace {

namespace fs = std::filesystem;

// Gives each test its own build folder under the temp directory. The tool's table and error files
// lie beside that folder, not inside it, where the check would count them as strays.
class DistFolder : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("tidora-dist-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "assets");
  }
  void TearDown() override {
    fs::remove_all(root_);
    fs::remove(table());
    fs::remove(errors());
  }
  fs::path table() const { return root_.string() + ".table.cc"; }
  fs::path errors() const { return root_.string() + ".err"; }

  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    // The stream is a temporary, so it is flushed and closed when this statement ends, before
    // anything reads the file.
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  void write_good() {
    write("index.html",
          "<!doctype html><html lang=\"en\"><head><script type=\"module\" crossorigin "
          "src=\"/assets/index-a1.js\"></script><link rel=\"stylesheet\" crossorigin "
          "href=\"/assets/index-b2.css\"></head><body><div id=\"root\"></div></body></html>");
    write("assets/index-a1.js", "console.log('ui');");
    write("assets/index-b2.css", "body{margin:0}");
  }
  // Runs the embedding tool through the system shell, with its standard error sent to a file the
  // test can read. Gives the exit code, or -1 when the command did not exit normally.
  int run_tool() {
    const std::string cmd = std::string("'") + EMBED_BUNDLE_PATH + "' '" + root_.string() + "' '" + table().string() +
                            "' 2>'" + errors().string() + "'";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Public because the spoiling lambdas reach it through a DistFolder reference, which protected
  // access from a derived test class would not allow.
  fs::path root_;
};

TEST_F(DistFolder, AcceptsExactlyTheThreeFilesInOrder) {
  write_good();
  const auto check = check_dist(root_);
  ASSERT_TRUE(check.ok()) << check.error;
  ASSERT_EQ(check.files.size(), 3u);
  EXPECT_EQ(check.files[0].path, "/index.html");
  EXPECT_EQ(check.files[1].path, "/assets/index-a1.js");
  EXPECT_EQ(check.files[2].path, "/assets/index-b2.css");
  EXPECT_EQ(check.files[1].content_type, "text/javascript; charset=utf-8");
}

TEST_F(DistFolder, RefusesBundlesTheShellCouldNotServeWhole) {
  struct Case {
    const char* name;
    // A plain function pointer is enough: the lambdas capture nothing and get the fixture as their
    // argument.
    void (*spoil)(DistFolder&);
    const char* says;
  };
  const Case cases[] = {
      {"second JS file", [](DistFolder& d) { d.write("assets/chunk-c3.js", "x"); },
       "2 JS files under assets/ (/assets/chunk-c3.js, /assets/index-a1.js)"},
      {"missing asset named",
       [](DistFolder& d) {
         // The stylesheet is replaced, not just removed, so the CSS count stays at one and the
         // failure comes from comparing links with files.
         fs::remove(d.root_ / "assets/index-b2.css");
         d.write("assets/index-zz.css", "b");
       },
       "index.html names missing assets /assets/index-b2.css"},
      {"stray file", [](DistFolder& d) { d.write("favicon.svg", "<svg/>"); }, "unexpected files /favicon.svg"},
      {"no entry document", [](DistFolder& d) { fs::remove(d.root_ / "index.html"); }, "there is no index.html"},
      {"nested asset", [](DistFolder& d) { d.write("assets/img/logo.png", "p"); },
       "unexpected files /assets/img/logo.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from a good folder, so that the damage of one does not carry over
    // into the next.
    fs::remove_all(root_);
    fs::create_directories(root_ / "assets");
    write_good();
    c.spoil(*this);
    const auto check = check_dist(root_);
    EXPECT_FALSE(check.ok());
    // Looks for a part of the message only, since one change can cause several problems: the
    // swapped stylesheet is also reported as not named by index.html.
    EXPECT_NE(check.error.find(c.says), std::string::npos) << check.error;
    EXPECT_TRUE(check.files.empty());
  }
}

TEST_F(DistFolder, MissingFolderSaysToBuildTheUi) {
  const auto check = check_dist(root_ / "nope");
  EXPECT_NE(check.error.find("build the UI first"), std::string::npos) << check.error;
}

TEST_F(DistFolder, ToolFailsTheBuildWithTheReasonAndWritesNoTable) {
  write_good();
  write("assets/chunk-c3.js", "x");
  EXPECT_EQ(run_tool(), 1);
  std::ifstream err(errors());
  const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("2 JS files under assets/"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(table()));

  // The same folder without the extra script now passes, which shows that the refusal came from
  // that file alone.
  fs::remove(root_ / "assets/chunk-c3.js");
  EXPECT_EQ(run_tool(), 0);
  EXPECT_TRUE(fs::exists(table()));
}

// The second link has its attribute in upper case and still counts. The third has /assets/ only
// after a host name, so it is left out.
TEST(EntryReferences, FindsAssetLinksInDocumentOrder) {
  EXPECT_EQ(entry_asset_references("<script src='/assets/a.js'></script><link HREF=\"/assets/b.css\">"
                                   "<a href=\"https://x/assets/c\">"),
            (std::vector<std::string>{"/assets/a.js", "/assets/b.css"}));
}

}  // namespace
}  // namespace tidora::bundle

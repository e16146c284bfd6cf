// The scheme's answers from the embedded bundle: each file with its type, and not found for
// everything else.
#include "bundle_server.h"

#include <gtest/gtest.h>

#include "bundle.h"

namespace tidora::shell {
namespace {

// Walks the table itself, so the test follows whatever is embedded, including hashed asset names.
TEST(BundleServer, ServesEveryBundleFileWithItsType) {
  for (const auto& file : bundle::bundle_files()) {
    const auto answer = serve_bundle_path(file.path);
    EXPECT_EQ(answer.status, 200) << file.path;
    EXPECT_EQ(answer.content_type, file.content_type);
    EXPECT_EQ(answer.body.size(), file.size);
  }
  // The loop compares answers with the table they come from; the fixed values here would also
  // catch a wrong table entry.
  const auto root = serve_bundle_path("/index.html");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.content_type, "text/html; charset=utf-8");
  EXPECT_NE(root.body.find("<div id=\"root\">"), std::string::npos);
  EXPECT_EQ(root.body.find("Content-Security-Policy"), std::string::npos);
}

// Near misses of real paths: changed case, a missing or extra slash, a cut extension, a bare
// folder, the empty string. None is normalised or falls back to the entry document.
TEST(BundleServer, AnswersNotFoundForAnyOtherPath) {
  for (const char* path : {"/", "/index.htm", "/INDEX.HTML", "/assets/", "/assets/missing.js", "/secret/x",
                           "index.html", "/index.html/", ""}) {
    const auto answer = serve_bundle_path(path);
    EXPECT_EQ(answer.status, 404) << path;
    EXPECT_EQ(answer.content_type, "text/plain; charset=utf-8");
  }
}

}  // namespace
}  // namespace tidora::shell

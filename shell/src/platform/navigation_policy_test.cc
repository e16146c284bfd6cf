// The app window's navigation policy as a table.
#include "platform/navigation_policy.h"

#include <gtest/gtest.h>

namespace tidora::shell::platform {
namespace {

// The rows have three outcomes: the app's own origin stays, its own blobs download, and the rest
// is refused, going to the browser only for an http(s) address the person chose. That is why one
// reddit address appears twice: opened with by_person true, dropped with false.
TEST(NavigationPolicy, StaysOnTheAppsOriginSendsChosenLinksToTheBrowserAndSavesItsOwnBlobs) {
  struct Case {
    const char* address;
    bool by_person;
    bool allow;
    bool browser;
    // Defaults to false, so just the two rows for the app's own blobs set it. They differ in
    // by_person alone, to show that it plays no part there.
    bool download = false;
  } cases[] = {
      {"tidora://localhost/index.html", false, true, false},
      {"tidora://localhost/index.html?reddit=connected", false, true, false},
      {"tidora://localhost/", true, true, false},
      {"tidora://LOCALHOST/index.html", false, false, false},
      {"tidora://localhost.evil/index.html", false, false, false},
      {"tidora://other/index.html", true, false, false},
      {"https://www.reddit.com/r/tidora", true, false, true},
      {"http://127.0.0.1:8787/api/reddit/status", true, false, true},
      {"https://www.reddit.com/r/tidora", false, false, false},
      {"about:blank", false, false, false},
      {"about:srcdoc", true, false, false},
      {"data:text/html,hi", true, false, false},
      {"file:///etc/passwd", true, false, false},
      {"javascript:alert(1)", true, false, false},
      {"blob:tidora://localhost/6f1c2a5e-0b7d-4c1e-9a43-2d8f5e1b7c90", true, true, false, true},
      {"blob:tidora://localhost/6f1c2a5e-0b7d-4c1e-9a43-2d8f5e1b7c90", false, true, false, true},
      {"blob:tidora://other/6f1c2a5e", true, false, false},
      {"blob:https://www.reddit.com/6f1c2a5e", true, false, false},
      {"blob:null/6f1c2a5e", true, false, false},
  };
  for (const auto& c : cases) {
    // The origin is passed without a slash, so the localhost.evil row would be allowed if the
    // policy compared the bare origin.
    const auto decision = app_window_navigation(c.address, "tidora://localhost", c.by_person);
    EXPECT_EQ(decision.allow, c.allow) << c.address;
    EXPECT_EQ(decision.open_in_browser, c.browser) << c.address;
    EXPECT_EQ(decision.download, c.download) << c.address;
  }
}

}  // namespace
}  // namespace tidora::shell::platform

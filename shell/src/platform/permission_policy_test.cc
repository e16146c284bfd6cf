// Which page may notify: the app's own page in the app window, on its origin exactly.
#include "platform/permission_policy.h"

#include <gtest/gtest.h>

namespace tidora::shell::platform {
namespace {

TEST(PermissionPolicy, OnlyTheAppsOwnPageInTheAppWindowNotifies) {
  struct Case {
    bool app_window;
    const char* page;
    bool granted;
  } cases[] = {
      {true, "tidora://localhost/index.html", true},
      {true, "tidora://localhost/", true},
      {true, "tidora://LOCALHOST/index.html", false},
      {true, "tidora://localhost.example/index.html", false},
      {true, "tidora://localhost", false},
      {true, "https://www.reddit.com/", false},
      {true, "", false},
      {false, "tidora://localhost/index.html", false},
      {false, "https://www.reddit.com/login", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grants_notifications(c.app_window, c.page, "tidora://localhost"), c.granted)
        << c.page << (c.app_window ? " (app window)" : " (sign-in window)");
  }
}

}  // namespace
}  // namespace tidora::shell::platform

/*
 * Drives one SigninSessions on a fake clock through right, wrong, repeated and late uses of a
 * state. The steps build on each other, so their order matters.
 */
#include "signin/signin_sessions.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace tidora::service::signin {
namespace {

using namespace std::chrono_literals;

TEST(SigninSessionsTest, AStateIsSingleUseBoundToItsProviderAndLivesTenMinutes) {
  testing::FakeClock clock;
  SigninSessions sessions(clock);
  std::string a = sessions.create("reddit", ReturnTo::kWindow);
  std::string b = sessions.create("reddit", ReturnTo::kBrowser);
  std::string c = sessions.create("reddit", ReturnTo::kWindow);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  // Only b returns to a browser; a and c return to the window.
  EXPECT_EQ(sessions.pending_browser("reddit"), 1);

  EXPECT_FALSE(sessions.consume(a, "discord").is_ok()) << "another provider's callback";
  ASSERT_TRUE(sessions.consume(a, "reddit").is_ok()) << "a wrong-provider attempt does not spend the state";
  EXPECT_FALSE(sessions.consume(a, "reddit").is_ok()) << "reused";
  EXPECT_FALSE(sessions.consume("forged-state", "reddit").is_ok());
  EXPECT_FALSE(sessions.consume("", "reddit").is_ok());

  auto browser = sessions.consume(b, "reddit");
  ASSERT_TRUE(browser.is_ok());
  EXPECT_EQ(browser->return_to, ReturnTo::kBrowser);

  // c is still unused here, so one second over the limit must give the age message, not the one
  // for an unknown state.
  clock.advance(10min + 1s);
  auto late = sessions.consume(c, "reddit");
  ASSERT_FALSE(late.is_ok());
  EXPECT_NE(late.status().message().find("ten minutes"), std::string::npos);
}

}  // namespace
}  // namespace tidora::service::signin

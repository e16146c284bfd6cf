// The restart budget over made-up times: how many restarts a burst of ends gets, how the window
// slides, and that a spent budget stays spent.
#include "restart_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace tidora::shell {
namespace {

using namespace std::chrono_literals;

TEST(RestartBudget, AllowsAFewRestartsWithinTheWindowThenStopsForGood) {
  struct Case {
    const char* name;
    std::vector<std::chrono::seconds> ends;  // when the service ended, from the start of the run
    std::vector<bool> allowed;
  };
  const Case cases[] = {
      {"a burst: three restarts, then none", {0s, 1s, 2s, 3s, 4s}, {true, true, true, false, false}},
      {"ends spread over minutes are always restarted",
       {0s, 30s, 61s, 95s, 130s, 170s},
       {true, true, true, true, true, true}},
      {"the fourth end within one minute of the first two", {0s, 10s, 50s, 59s}, {true, true, true, false}},
      {"the window slides: the first restart has aged out", {0s, 10s, 50s, 60s}, {true, true, true, true}},
      {"refused once, refused after a quiet hour too", {0s, 1s, 2s, 3s, 3600s}, {true, true, true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartBudget budget;
    const auto start = RestartBudget::Clock::time_point();
    std::vector<bool> got;
    for (const auto end : c.ends) got.push_back(budget.allow(start + end));
    EXPECT_EQ(got, c.allowed);
  }
}

TEST(RestartBudget, CountsTheRestartsInTheWindow) {
  RestartBudget budget(2, 10s);
  const auto start = RestartBudget::Clock::time_point();
  EXPECT_TRUE(budget.allow(start));
  EXPECT_EQ(budget.recent(), 1);
  EXPECT_TRUE(budget.allow(start + 5s));
  EXPECT_EQ(budget.recent(), 2);
  EXPECT_TRUE(budget.allow(start + 12s)) << "the first restart is older than the window";
  EXPECT_EQ(budget.recent(), 2);
  EXPECT_FALSE(budget.allow(start + 13s));
  EXPECT_EQ(budget.max_restarts(), 2);
}

}  // namespace
}  // namespace tidora::shell

// The service for the run against real children (a shell script standing in for the service):
// a child that ends on its own is replaced by one with the same environment and logs kept, until
// the restart budget is spent and the log says so; a stop ends the child and every restart.
#include "api_service.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>

#include "processes.h"

namespace tidora::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in service: it writes its pid and port to its stdout log, then sleeps.
LaunchPlan sleeper_plan(const fs::path& root) {
  const fs::path entry = root / "service.sh";
  testing::write_text(entry, "echo \"pid $$ port $TIDORA_API_PORT\"\nexec sleep 60\n");
  return {"/bin/sh", entry, root / "data"};
}

// The pids the stand-ins wrote to the stdout log, in order.
std::vector<pid_t> logged_pids(const LaunchPlan& plan) {
  std::vector<pid_t> pids;
  const std::string log = testing::read_text(plan.process_directory / "tidora-api.stdout.log");
  for (size_t at = log.find("pid "); at != std::string::npos; at = log.find("pid ", at + 1)) {
    pids.push_back(std::stoi(log.substr(at + 4)));
  }
  return pids;
}

// Waits until a child other than BEFORE runs and has written its line to the log.
std::optional<pid_t> next_child(ApiService& service, const LaunchPlan& plan, pid_t before) {
  std::optional<pid_t> now;
  testing::eventually(
      [&] {
        now = service.child();
        if (!now || *now == before) return false;
        const auto pids = logged_pids(plan);
        return !pids.empty() && pids.back() == *now;
      },
      10s);
  return now && *now != before ? now : std::nullopt;
}

TEST(ApiService, RestartsAnEndedServiceWithTheSameEnvironmentUntilTheBudgetIsSpent) {
  testing::TempDir dir;
  const LaunchPlan plan = sleeper_plan(dir.path());
  auto service = ApiService::create(plan, {18311, "http://127.0.0.1:5173", "tidora://localhost"});
  ASSERT_TRUE(service->start().is_ok());
  auto child = next_child(*service, plan, -1);
  ASSERT_TRUE(child.has_value());
  EXPECT_FALSE(service->failure().has_value()) << "nothing to tell while it runs";

  std::vector<pid_t> ended;
  for (int restart = 1; restart <= 3; ++restart) {
    SCOPED_TRACE(restart);
    ended.push_back(*child);
    kill(*child, restart == 2 ? SIGTERM : SIGKILL);
    child = next_child(*service, plan, ended.back());
    ASSERT_TRUE(child.has_value()) << testing::read_text(plan.process_directory / "tidora-api.stderr.log");
    EXPECT_FALSE(testing::process_exists(ended.back()));
  }
  const std::string out = testing::read_text(plan.process_directory / "tidora-api.stdout.log");
  EXPECT_EQ(logged_pids(plan).size(), 4u) << "the logs are kept across restarts: " << out;
  size_t ports = 0;
  for (size_t at = out.find("port 18311\n"); at != std::string::npos; at = out.find("port 18311\n", at + 1)) ++ports;
  EXPECT_EQ(ports, 4u) << out;
  const std::string errors = testing::read_text(plan.process_directory / "tidora-api.stderr.log");
  EXPECT_NE(errors.find("stopped (signal 9); starting it again (1 of 3)"), std::string::npos) << errors;
  EXPECT_NE(errors.find("stopped (signal 15); starting it again (2 of 3)"), std::string::npos) << errors;

  // A fourth end within the minute: the service stays down, and the log says why.
  kill(*child, SIGKILL);
  EXPECT_TRUE(testing::eventually(
      [&] {
        return testing::read_text(plan.process_directory / "tidora-api.stderr.log").find("not started again") !=
               std::string::npos;
      },
      10s));
  EXPECT_FALSE(service->child().has_value());
  EXPECT_FALSE(testing::process_exists(*child));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(logged_pids(plan).size(), 4u) << "no fifth start";
  // A service that left no last error of its own: the shell's words point to its log.
  const auto failure = service->failure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->error, "Tidora's local service stopped again and again (signal 9).");
  EXPECT_EQ(failure->way_out,
            "Its log, " + (plan.process_directory / "tidora-api.stderr.log").string() + ", says why.");
}

TEST(ApiService, AStoppedServiceIsNotStartedAgain) {
  testing::TempDir dir;
  const LaunchPlan plan = sleeper_plan(dir.path());
  auto service = ApiService::create(plan, {18312, "a", "b"});
  ASSERT_TRUE(service->start().is_ok());
  const auto child = next_child(*service, plan, -1);
  ASSERT_TRUE(child.has_value());
  service->stop();
  EXPECT_FALSE(service->child().has_value());
  EXPECT_FALSE(testing::process_exists(*child));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(logged_pids(plan).size(), 1u);
  EXPECT_EQ(testing::read_text(plan.process_directory / "tidora-api.stderr.log"), "");
  service->stop();  // a second stop does nothing
}

TEST(ApiService, DescribesHowAChildEnded) {
  EXPECT_EQ(describe_wait_status(0), "exit status 0");
  EXPECT_EQ(describe_wait_status(3 << 8), "exit status 3");
  EXPECT_EQ(describe_wait_status(SIGKILL), "signal 9");
}

}  // namespace
}  // namespace tidora::shell

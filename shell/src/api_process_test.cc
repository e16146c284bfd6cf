// ApiProcess against real children: stop kills and reaps at once, a second stop does nothing, a
// child that already ended is only reaped, one that ends on its own is reaped and reported, and
// dropping the holder stops the child.
#include "api_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "processes.h"

extern char** environ;

namespace tidora::shell {
namespace {

using namespace std::chrono_literals;

pid_t start(const char* script) {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script), nullptr};
  EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
  return pid;
}

// Whether PID is still our (unreaped) child.
bool unreaped(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

TEST(ApiProcess, StopKillsAndReapsTheChildOnce) {
  const pid_t pid = start("trap '' TERM; exec sleep 60");
  ApiProcess process(pid);
  ASSERT_EQ(process.child(), pid);
  process.stop();
  EXPECT_FALSE(process.child().has_value());
  EXPECT_FALSE(unreaped(pid));
  EXPECT_FALSE(testing::process_exists(pid));
  process.stop();  // the holder is empty: nothing happens
  EXPECT_FALSE(process.child().has_value());
}

TEST(ApiProcess, StopReapsAChildThatAlreadyEnded) {
  const pid_t pid = start("exit 0");
  ASSERT_TRUE(testing::eventually([&] { return !testing::process_exists(pid); }, 5s));
  ApiProcess process(pid);
  process.stop();
  EXPECT_FALSE(unreaped(pid));
  EXPECT_FALSE(process.child().has_value());
}

TEST(ApiProcess, DroppingTheHolderStopsTheChild) {
  const pid_t pid = start("exec sleep 60");
  { ApiProcess process(pid); }
  EXPECT_FALSE(testing::process_exists(pid));
  EXPECT_FALSE(unreaped(pid));
}

TEST(ApiProcess, AChildThatEndsOnItsOwnIsReapedAndReportedOnce) {
  std::mutex mutex;
  std::vector<int> reported;
  const pid_t pid = start("exit 3");
  ApiProcess process(pid, [&](int status) {
    std::lock_guard lock(mutex);
    reported.push_back(status);
  });
  ASSERT_TRUE(testing::eventually(
      [&] {
        std::lock_guard lock(mutex);
        return !reported.empty();
      },
      5s));
  EXPECT_FALSE(unreaped(pid)) << "no zombie is left";
  EXPECT_FALSE(process.child().has_value());
  process.stop();
  std::lock_guard lock(mutex);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(WIFEXITED(reported[0]) && WEXITSTATUS(reported[0]) == 3);
}

TEST(ApiProcess, AStoppedChildIsNotReported) {
  bool reported = false;
  const pid_t pid = start("exec sleep 60");
  {
    ApiProcess process(pid, [&](int) { reported = true; });
    process.stop();
  }
  EXPECT_FALSE(reported);
  EXPECT_FALSE(testing::process_exists(pid));
}

TEST(ApiProcess, ConcurrentStopsTakeTheChildOnce) {
  const pid_t pid = start("exec sleep 60");
  ApiProcess process(pid);
  std::thread a([&] { process.stop(); });
  std::thread b([&] { process.stop(); });
  a.join();
  b.join();
  EXPECT_FALSE(testing::process_exists(pid));
  EXPECT_FALSE(process.child().has_value());
}

}  // namespace
}  // namespace tidora::shell

// The stale-listener clean-up: the pure rules as tables, then real processes listening on loopback
// ports that the test picked (port 0), stopped or left alone by their command lines. The tools
// are the system's; a logging wrapper around ps and kill shows which were run.
#include "stale_listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "processes.h"

namespace tidora::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Child;
using testing::TempDir;

TEST(StaleListeners, LsofArgumentsSelectListenersOnThePort) {
  EXPECT_EQ(lsof_listener_args(8787), (std::vector<std::string>{"-tiTCP:8787", "-sTCP:LISTEN", "-nP"}));
}

TEST(StaleListeners, SplitsAndTrimsLsofLines) {
  EXPECT_EQ(listener_lines("12\n345\n"), (std::vector<std::string>{"12", "345"}));
  EXPECT_EQ(listener_lines("12\r\n345"), (std::vector<std::string>{"12", "345"}));
  EXPECT_EQ(listener_lines("  12 \n\n\t\n 7\xC2\xA0\n\xE3\x80\x80"
                           "8"),
            (std::vector<std::string>{"12", "7", "8"}));
  EXPECT_TRUE(listener_lines("").empty());
}

TEST(StaleListeners, RecognisesOnlyTidoraServiceCommandLines) {
  struct Case {
    const char* command_line;
    bool recognised;
  } cases[] = {
      {"/opt/tidora/bin/tidora-node /opt/tidora/lib/tidora/resources/tidora-api/server/index.mjs", true},
      {"tidora-node", true},
      {"/usr/bin/node /home/p/tidora-api/server/index.mjs", true},
      {"/usr/bin/node /home/p/other-api/server/index.mjs", false},
      {"/usr/bin/node /home/p/tidora-api/main.js", false},
      {"/usr/bin/python3 -m http.server 8787", false},
      {"/usr/bin/TIDORA-NODE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_tidora_api_command_line(c.command_line), c.recognised) << c.command_line;
}

// A listener started by the test from a copy of the fake under NAME, with EXTRA words on its
// command line; it prints the port it got.
struct Listener {
  std::unique_ptr<Child> child;
  int port = 0;
};

Listener start_listener(const fs::path& folder, const std::string& name, std::vector<std::string> extra = {},
                        bool ignore_term = false) {
  const fs::path program = folder / name;
  fs::create_directories(program.parent_path());
  fs::copy_file(FAKE_LISTENER_PATH, program, fs::copy_options::overwrite_existing);
  std::vector<std::string> argv{program.string(), "--port", "0"};
  if (ignore_term) argv.push_back("--ignore-term");
  argv.insert(argv.end(), extra.begin(), extra.end());
  Listener listener{std::make_unique<Child>(argv), 0};
  const auto line = listener.child->wait_for_line([](const std::string& l) { return l.starts_with("listening "); }, 5s);
  EXPECT_TRUE(line.has_value()) << "the listener did not start";
  if (line) listener.port = std::stoi(line->substr(10));
  return listener;
}

// Tools whose ps and kill append their arguments to LOG before running the real program.
StaleListenerTools logged_tools(const fs::path& folder, const fs::path& log) {
  StaleListenerTools tools;
  for (const auto& [name, real] : {std::pair{"ps", "/bin/ps"}, std::pair{"kill", "/bin/kill"}}) {
    const fs::path wrapper = folder / name;
    testing::write_text(wrapper, "#!/bin/sh\necho \"" + std::string(name) + " $*\" >> '" + log.string() + "'\nexec " +
                                     real + " \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
  }
  tools.ps = (folder / "ps").string();
  tools.kill = (folder / "kill").string();
  return tools;
}

TEST(StaleListeners, StopsATidoraServiceThatEndsOnRequest) {
  TempDir dir;
  auto listener = start_listener(dir.path() / "bin", "tidora-node");
  const fs::path log = dir.path() / "tools.log";
  // The test is the listener's parent, so it reaps it as soon as it ends, as its real parent would.
  auto ended = std::async(std::launch::async, [&] { return listener.child->wait(5s); });
  clear_stale_api_listeners(listener.port, logged_tools(dir.path(), log));

  EXPECT_EQ(ended.get(), 128 + SIGTERM);
  const std::string calls = testing::read_text(log);
  const std::string pid = std::to_string(listener.child->pid());
  EXPECT_NE(calls.find("kill -TERM " + pid), std::string::npos) << calls;
  EXPECT_EQ(calls.find("kill -KILL"), std::string::npos) << calls;
}

TEST(StaleListeners, KillsARecognisedServiceThatIgnoresTheRequestAfterTheProbes) {
  TempDir dir;
  auto listener = start_listener(dir.path(), "node", {"/srv/tidora-api/server/index.mjs"}, true);
  StaleListenerTools tools = logged_tools(dir.path(), dir.path() / "tools.log");
  tools.probes = 3;
  tools.pause = 50ms;
  auto ended = std::async(std::launch::async, [&] { return listener.child->wait(5s); });
  clear_stale_api_listeners(listener.port, tools);

  EXPECT_EQ(ended.get(), 128 + SIGKILL);
  const std::string calls = testing::read_text(dir.path() / "tools.log");
  const std::string pid = std::to_string(listener.child->pid());
  size_t probes = 0;
  for (size_t at = calls.find("kill -0 " + pid); at != std::string::npos; at = calls.find("kill -0 " + pid, at + 1)) {
    ++probes;
  }
  EXPECT_EQ(probes, 3u) << calls;
  EXPECT_NE(calls.find("kill -KILL " + pid), std::string::npos) << calls;
}

TEST(StaleListeners, LeavesStrangersOnThePortAlone) {
  TempDir dir;
  auto stranger = start_listener(dir.path(), "web-server");
  auto half = start_listener(dir.path(), "node", {"/srv/other/server/index.mjs"});
  const fs::path log = dir.path() / "tools.log";
  clear_stale_api_listeners(stranger.port, logged_tools(dir.path(), log));
  clear_stale_api_listeners(half.port, logged_tools(dir.path(), log));

  EXPECT_TRUE(testing::process_exists(stranger.child->pid()));
  EXPECT_TRUE(testing::process_exists(half.child->pid()));
  const std::string calls = testing::read_text(log);
  EXPECT_NE(calls.find("ps -p " + std::to_string(stranger.child->pid())), std::string::npos) << calls;
  EXPECT_EQ(calls.find("kill"), std::string::npos) << calls;
}

TEST(StaleListeners, RunsNothingButLsofWhenNoOneListensAndSkipsItself) {
  TempDir dir;
  const fs::path log = dir.path() / "tools.log";

  // A port this test holds open without listening: lsof finds no listener there.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  clear_stale_api_listeners(port, logged_tools(dir.path(), log));
  EXPECT_FALSE(fs::exists(log));

  // Now this very process listens there: it is skipped without even a ps run.
  ASSERT_EQ(listen(fd, 1), 0);
  clear_stale_api_listeners(port, logged_tools(dir.path(), log));
  EXPECT_FALSE(fs::exists(log)) << testing::read_text(log);
  close(fd);
}

TEST(StaleListeners, RecognisesTidoraShellCommandLines) {
  struct Case {
    const char* command_line;
    bool recognised;
  } cases[] = {
      {"/usr/bin/tidora", true},
      {"/home/p/tidora/build/stage/bin/tidora --x", true},
      {"/tmp/t/bin/tidora_test_shell", true},
      {"/home/a b/bin/tidora", false},
      {"tidora", true},
      {"/usr/bin/tidora-node /x/server/index.mjs", false},
      {"vim /home/p/tidora", false},
      {"/usr/bin/tidoraX", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_tidora_shell_command_line(c.command_line), c.recognised) << c.command_line;
}

TEST(StaleListeners, LeavesAServiceThatARunningTidoraOwnsAndSaysWhose) {
  TempDir dir;
  // A running shell (its program named as the real one) whose child is its service on the port.
  fs::create_directories(dir.path() / "bin");
  fs::copy_file(FAKE_LISTENER_PATH, dir.path() / "bin" / "tidora-node");
  const fs::path shell = dir.path() / "shell.sh";
  testing::write_text(shell, "#!/bin/bash\n'" + (dir.path() / "bin" / "tidora-node").string() +
                                 "' --port 0 &\nexec -a /opt/tidora/bin/tidora sleep 60\n");
  fs::permissions(shell, fs::perms::owner_all);
  Child owner({shell.string()});
  const auto line = owner.wait_for_line([](const std::string& l) { return l.starts_with("listening "); }, 5s);
  ASSERT_TRUE(line.has_value());
  const int port = std::stoi(line->substr(10));
  const auto service_line = std::find_if(owner.lines().begin(), owner.lines().end(),
                                         [](const std::string& l) { return l.starts_with("pid "); });
  ASSERT_NE(service_line, owner.lines().end());
  const pid_t service = std::stoi(service_line->substr(4));

  const fs::path log = dir.path() / "tools.log";
  const StaleListenerReport report = clear_stale_api_listeners(port, logged_tools(dir.path(), log));
  EXPECT_EQ(report.owner_pid, std::to_string(owner.pid()));
  EXPECT_TRUE(testing::process_exists(service));
  EXPECT_EQ(testing::read_text(log).find("kill"), std::string::npos) << testing::read_text(log);

  // Once its shell is gone, the same service is a leftover and is stopped.
  owner.kill_now();
  ASSERT_TRUE(testing::eventually([&] { return !clear_stale_api_listeners(port).owner_pid; }, 5s));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_exists(service); }, 5s));
}

}  // namespace
}  // namespace tidora::shell

// The reddit-sandbox program: its flags, its one ready line, serving, and stopping on SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "flags.h"
#include "http_client.h"

namespace tidora::sandbox::testing {
namespace {

TEST(FlagsTest, ReadsEveryFlagInBothForms) {
  FlagsResult r = parse_flags({"--port",
                               "18123",
                               "--seed=7",
                               "--items",
                               "20",
                               "--user",
                               "someone",
                               "--client-id",
                               "cid",
                               "--redirect-uri",
                               "app://cb",
                               "--budget",
                               "9",
                               "--window=30",
                               "--fail-every",
                               "4",
                               "--delay-ms",
                               "5",
                               "--token-ttl",
                               "60",
                               "--edit-ratelimit-every",
                               "3",
                               "--legacy-token-errors",
                               "--state-file",
                               "/tmp/s.json"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.port, 18123);
  EXPECT_EQ(r.options.seed, 7u);
  EXPECT_EQ(r.options.items, 20);
  EXPECT_EQ(r.options.user, "someone");
  EXPECT_EQ(r.options.client_id, "cid");
  EXPECT_EQ(r.options.redirect_uri, "app://cb");
  EXPECT_EQ(r.options.budget, 9);
  EXPECT_EQ(r.options.window_seconds, 30);
  EXPECT_EQ(r.options.fail_every, 4);
  EXPECT_EQ(r.options.delay_ms, 5);
  EXPECT_EQ(r.options.token_ttl_seconds, 60);
  EXPECT_EQ(r.options.edit_ratelimit_every, 3);
  EXPECT_TRUE(r.options.legacy_token_errors);
  EXPECT_EQ(r.options.state_file, "/tmp/s.json");
  EXPECT_FALSE(r.help);
  EXPECT_TRUE(parse_flags({"--help"}).help);
}

TEST(FlagsTest, RefusesUnknownFlagsAndBadValues) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--nope"},
                                                                                    {"--port"},
                                                                                    {"--port", "70000"},
                                                                                    {"--items", "-1"},
                                                                                    {"--budget", "ten"},
                                                                                    {"--window", "0"},
                                                                                    {"--user", ""},
                                                                                    {"--token-ttl", "0"}}) {
    EXPECT_NE(parse_flags(args).error, "") << args[0];
  }
}

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child spawn(const std::vector<std::string>& args) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    std::vector<char*> argv;
    std::string program = REDDIT_SANDBOX_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  child.out = fdopen(pipe_fds[0], "r");
  return child;
}

int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramTest, PrintsOneReadyLineServesAndStopsOnSigterm) {
  Child child = spawn({"--port", "0", "--items", "40", "--seed", "3"});
  char line[256] = {0};
  ASSERT_NE(fgets(line, sizeof line, child.out), nullptr);
  const std::string ready = line;
  const std::string prefix = "reddit-sandbox listening on http://127.0.0.1:";
  ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
  const int port = std::stoi(ready.substr(prefix.size()));
  EXPECT_GT(port, 0);
  EXPECT_EQ(ready, prefix + std::to_string(port) + "\n");

  HttpClient http("http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(http.get("/__sandbox/items").json().size(), 40u);
  kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_exit(child.pid), 0);
  EXPECT_EQ(fgets(line, sizeof line, child.out), nullptr) << "nothing more on standard output";
  fclose(child.out);
}

TEST(ProgramTest, HelpAndBadFlags) {
  Child help = spawn({"--help"});
  std::string text;
  char buf[512];
  while (fgets(buf, sizeof buf, help.out)) text += buf;
  fclose(help.out);
  EXPECT_EQ(wait_exit(help.pid), 0);
  for (const char* flag : {"--port", "--seed", "--items", "--user", "--client-id", "--redirect-uri", "--budget",
                           "--window", "--fail-every", "--delay-ms", "--token-ttl", "--state-file", "--help"}) {
    EXPECT_NE(text.find(flag), std::string::npos) << flag;
  }
  Child bad = spawn({"--bogus"});
  fclose(bad.out);
  EXPECT_EQ(wait_exit(bad.pid), 2);
}

}  // namespace
}  // namespace tidora::sandbox::testing

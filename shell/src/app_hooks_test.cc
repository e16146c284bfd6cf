// The app's wiring against a recording host: which window events stop the service, what the
// command handler accepts, refuses and hands to a worker, and the state store's one-per-type rule.
#include "app_hooks.h"

#include <spawn.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "api_process.h"
#include "api_service.h"
#include "processes.h"
#include "quit_question.h"
#include "recording_host.h"

// POSIX leaves the declaration of environ to the program, and posix_spawn below needs it to pass
// this process's environment on.
extern char** environ;

namespace tidora::shell {
namespace {

using platform::CommandInvocation;
using platform::CommandReply;
using platform::WindowEvent;
using platform::WindowEventKind;
using testing::RecordingHost;

// Gives the pid of a real child that lives long enough to be checked. The exec turns the shell
// into sleep, so the pid is the sleeper itself and stopping it leaves no grandchild behind. The
// caller must hand the pid to something that stops it.
pid_t start_sleeper() {
  pid_t pid = 0;
  // posix_spawn takes non-const argument pointers but does not write through them, so casting the
  // literals is allowed.
  char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>("exec sleep 60"), nullptr};
  EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
  return pid;
}

// Uses a real child process, so the stop is proved by the process being gone and not by a recorded
// call.
TEST(AppHooks, OnlyTheMainWindowsCloseRequestStopsTheService) {
  RecordingHost host;
  on_window_event(host, {"main", WindowEventKind::close_requested});  // nothing stored: nothing happens

  testing::TempDir dir;
  testing::write_text(dir.path() / "service.sh", "exec sleep 60\n");
  // The script execs sleep, so the child the service starts stays up until something stops it.
  auto service = ApiService::create({"/bin/sh", dir.path() / "service.sh", dir.path() / "data"}, {18313, "a", "b"});
  ASSERT_TRUE(service->start().is_ok());
  // The pid is taken before the move below, after which the local pointer no longer owns the
  // service.
  const pid_t pid = service->child().value();
  ASSERT_TRUE(host.state().manage(std::move(service)));
  // Three near misses, each wrong in one way: the right window with another event, another
  // window's close request, and a label that differs only in letter case.
  on_window_event(host, {"main", WindowEventKind::destroyed});
  on_window_event(host, {"tidora-auth-reddit", WindowEventKind::close_requested});
  on_window_event(host, {"Main", WindowEventKind::close_requested});
  EXPECT_TRUE(testing::process_exists(pid));

  on_window_event(host, {"main", WindowEventKind::close_requested});
  // Checked without polling: the child must be gone by the time the listener returns.
  EXPECT_FALSE(testing::process_exists(pid));
  ASSERT_NE(host.state().get<ApiService>(), nullptr) << "the stopped service stays stored";
  EXPECT_FALSE(host.state().get<ApiService>()->child().has_value());
  on_window_event(host, {"main", WindowEventKind::close_requested});  // a second request does nothing
}

// The store is keyed by type, so two ApiProcess holders compete for one place. Both pids belong to
// real children, which shows when each holder lets go of its own.
TEST(AppHooks, AStateStoreKeepsTheFirstValueOfATypeAndDropsLaterOnes) {
  RecordingHost host;
  const pid_t first = start_sleeper();
  const pid_t second = start_sleeper();
  EXPECT_TRUE(host.state().manage(std::make_shared<ApiProcess>(first)));
  // The refused holder has no other owner, so its destructor runs at once and stops the second
  // child.
  EXPECT_FALSE(host.state().manage(std::make_shared<ApiProcess>(second)));
  EXPECT_FALSE(testing::process_exists(second)) << "the discarded holder stopped its child";
  EXPECT_TRUE(testing::process_exists(first));
  host.state().clear();
  EXPECT_FALSE(testing::process_exists(first)) << "clearing the store stops the stored child";
}

// Collects the answers in the order they arrive, so tests can address them by index. Invocations
// keep a pointer to this object, which must therefore outlive them.
struct Replies {
  std::vector<CommandReply> got;
  CommandInvocation call(std::string name, nlohmann::json args) {
    return {std::move(name), std::move(args), [this](CommandReply reply) { got.push_back(reply); }};
  }
};

// Follows a call through each stage at which it can end: unknown name, bad arguments, refusal by
// the command body, and a window that opens.
TEST(AppHooks, CommandHandlerRunsOnlyTheAuthenticatorOnAWorker) {
  testing::TempDir dir;
  // Points the application data folder into the temporary folder, so that no sign-in data lands in
  // the real one.
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  RecordingHost host;
  Replies replies;
  const nlohmann::json good = {{"provider", "reddit"},
                               {"url", "https://www.reddit.com/api/v1/authorize"},
                               {"title", "Connect Reddit"},
                               {"completionPrefixes", {"http://127.0.0.1:8787/api/auth/reddit/complete"}}};

  for (const char* name : {"open_embedded_authenticator ", "Open_embedded_authenticator", "plugin:window|close"}) {
    auto call = replies.call(name, good);
    EXPECT_FALSE(on_command(host, call)) << name;
  }
  EXPECT_TRUE(replies.got.empty()) << "refusing an unknown name is the bridge's answer";

  // With only provider given, url is the first missing key in the order of checking, so the error
  // names url and not title.
  auto mistyped = replies.call("open_embedded_authenticator", {{"provider", "reddit"}});
  EXPECT_TRUE(on_command(host, mistyped));
  ASSERT_EQ(replies.got.size(), 1u);
  EXPECT_EQ(replies.got[0].error,
            "invalid args `url` for command `open_embedded_authenticator`: missing required key url");
  EXPECT_EQ(host.async_runs, 0) << "bad arguments never reach the command";

  nlohmann::json twitter = good;
  twitter["provider"] = "twitter";
  // "twitter" is a well-formed string and passes the argument check; the command body on the
  // worker refuses it.
  auto refused = replies.call("open_embedded_authenticator", twitter);
  EXPECT_TRUE(on_command(host, refused));
  EXPECT_EQ(replies.got.at(1).error, "Unsupported auth provider.");

  auto opened = replies.call("open_embedded_authenticator", good);
  EXPECT_TRUE(on_command(host, opened));
  EXPECT_FALSE(replies.got.at(2).error.has_value());
  // The refused provider and the opened window each used a worker, the mistyped call none: 2 runs
  // but only 1 window.
  EXPECT_EQ(host.async_runs, 2);
  ASSERT_EQ(host.built.size(), 1u);
  EXPECT_EQ(host.built[0].data_folder, dir.path() / "io.tidora.desktop" / "auth" / "reddit");

  // The completion reaches listeners of the shell's event bus.
  std::vector<nlohmann::json> heard;
  host.listen("tidora://auth-complete", [&](const nlohmann::json& payload) { heard.push_back(payload); });
  // False refuses the navigation. The address starts with the completion prefix and contains
  // result=connected, hence the payload "reddit:connected".
  EXPECT_FALSE(host.built[0].navigation("http://127.0.0.1:8787/api/auth/reddit/complete?result=connected"));
  EXPECT_EQ(heard, (std::vector<nlohmann::json>{"reddit:connected"}));
  unsetenv("XDG_DATA_HOME");
}

TEST(AppHooks, TheRunActivityKeepsTheMachineAwakeAndAsksBeforeClosing) {
  testing::TempDir dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  RecordingHost host;
  Replies replies;
  EXPECT_FALSE(close_prompt(host).has_value()) << "before the page said anything, closing asks nothing";

  auto working = replies.call("set_run_activity", {{"state", "working"}});
  EXPECT_TRUE(on_command(host, working));
  const auto prompt = close_prompt(host);
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->question, "A cleanup is running. Pause it and quit?");
  EXPECT_NE(prompt->page_step.find("tidoraPauseForQuit"), std::string::npos);

  auto idle = replies.call("set_run_activity", {{"state", "idle"}});
  EXPECT_TRUE(on_command(host, idle));
  EXPECT_FALSE(close_prompt(host).has_value());

  // Turned off in settings.json: the run still asks before closing, but the machine may sleep.
  testing::write_text(dir.path() / "io.tidora.desktop" / "settings.json", R"({"keepAwakeDuringRuns": false})");
  // The same call as the first one, but the settings file now exists, so the setting has to be
  // read again for each call.
  auto unattended = replies.call("set_run_activity", {{"state", "working"}});
  EXPECT_TRUE(on_command(host, unattended));
  EXPECT_TRUE(close_prompt(host).has_value());

  auto refused = replies.call("set_run_activity", {{"state", "asleep"}});
  EXPECT_TRUE(on_command(host, refused));
  EXPECT_TRUE(close_prompt(host).has_value()) << "a refused call changes nothing";
  // Each of the four calls was answered once, but the refused one never reached the awake switch.
  // The three entries are working (true), idle (false) and working with the setting off (false).
  ASSERT_EQ(replies.got.size(), 4u);
  EXPECT_TRUE(replies.got[3].error.has_value());
  EXPECT_EQ(host.awake, (std::vector<bool>{true, false, false}));
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tidora::shell

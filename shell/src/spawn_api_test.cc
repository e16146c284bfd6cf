// Finding and launching the service on temporary folder layouts: the candidate order, every
// failure message, and a real child (the fake service) that shows the environment, working
// directory, argument and logs it was given.
#include "spawn_api.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "api_process.h"
#include "processes.h"

namespace tidora::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Passed in explicitly, so expected names such as "tidora-node-x86_64-unknown-linux-gnu" are the
// same on whatever machine the tests run.
const std::string kTriple = "x86_64-unknown-linux-gnu";

// Enough wherever only existence matters. write_text also creates missing parent folders, so
// callers need not prepare them.
void touch(const fs::path& path) { testing::write_text(path, ""); }

// bin/, lib/tidora/ and a project folder inside ROOT.
SidecarFolders layout(const fs::path& root) {
  fs::create_directories(root / "bin");
  fs::create_directories(root / "lib" / "tidora");
  fs::create_directories(root / "project");
  // Filled by position: executable, resource, project. All three have the same type, so a swap
  // would still compile and only show up as a wrong candidate order.
  return {root / "bin", root / "lib" / "tidora", root / "project"};
}

TEST(SpawnApi, RuntimeCandidatesAreTriedInOrder) {
  TempDir dir;
  const SidecarFolders folders = layout(dir.path());
  const fs::path exe = *folders.executable, res = *folders.resource, project = *folders.project;
  // Beside the executable the plain name wins, but in the resource folder and its "binaries" the
  // name with the triple wins; the project folder offers only the triple form.
  const std::vector<fs::path> order = {
      exe / "tidora-node",
      exe / ("tidora-node-" + kTriple),
      res / ("tidora-node-" + kTriple),
      res / "tidora-node",
      res / "binaries" / ("tidora-node-" + kTriple),
      res / "binaries" / "tidora-node",
      project / "binaries" / ("tidora-node-" + kTriple),
  };
  EXPECT_EQ(runtime_candidates(folders, kTriple), order);
  // layout makes folders but none of the candidates, so the search starts from nothing found.
  EXPECT_FALSE(first_existing(order).has_value());
  // Created from last to first: each new one wins over all the ones after it.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    touch(*it);
    EXPECT_EQ(first_existing(order), *it);
  }
}

TEST(SpawnApi, MissingBaseFoldersDropTheirCandidates) {
  // The /p folder is never created by the test: candidate lists name paths whether or not they
  // exist, and first_existing does the looking.
  const SidecarFolders only_project{std::nullopt, std::nullopt, fs::path("/p")};
  EXPECT_EQ(runtime_candidates(only_project, kTriple),
            (std::vector<fs::path>{fs::path("/p/binaries/tidora-node-" + kTriple)}));
  EXPECT_EQ(service_folder_candidates(only_project), (std::vector<fs::path>{fs::path("/p/resources/tidora-api")}));
  EXPECT_TRUE(runtime_candidates(SidecarFolders{}, kTriple).empty());
}

TEST(SpawnApi, ServiceFolderPrefersTheResourcesSubfolder) {
  TempDir dir;
  const SidecarFolders folders = layout(dir.path());
  const auto candidates = service_folder_candidates(folders);
  // Two candidates lie under the resource folder and one under the project folder; the
  // executable's folder gives none. They are created below from last to first, so each new one
  // must beat those already there.
  ASSERT_EQ(candidates.size(), 3u);
  fs::create_directories(*folders.project / "resources" / "tidora-api");
  EXPECT_EQ(first_existing(candidates), *folders.project / "resources" / "tidora-api");
  fs::create_directories(*folders.resource / "tidora-api");
  EXPECT_EQ(first_existing(candidates), *folders.resource / "tidora-api");
  fs::create_directories(*folders.resource / "resources" / "tidora-api");
  EXPECT_EQ(first_existing(candidates), *folders.resource / "resources" / "tidora-api");
}

// Each step supplies just what the previous message complained about, which pins the order of the
// checks as well as their wording.
TEST(SpawnApi, PlanFailsWithEachMessageInTurn) {
  TempDir dir;
  const SidecarFolders folders = layout(dir.path());
  // Plans afresh on each call, so it sees whatever was created since the last one. With no
  // application data folder, the process directory must fall back to "tidora" under the given
  // temporary folder.
  const auto plan = [&] { return plan_launch(folders, kTriple, std::nullopt, dir.path() / "tmp"); };

  EXPECT_EQ(plan().status().message(), "Could not find bundled Tidora Node sidecar.");
  fs::create_directories(*folders.executable / "tidora-node");  // a folder counts as found
  EXPECT_EQ(plan().status().message(), "Could not find bundled Tidora API resources.");
  // The service folder now exists but its script does not, so the third message appears and names
  // the full path it looked for.
  fs::create_directories(*folders.resource / "tidora-api" / "server");
  const fs::path entry = *folders.resource / "tidora-api" / "server" / "index.mjs";
  EXPECT_EQ(plan().status().message(), "Could not find Tidora API entrypoint at " + entry.string() + ".");
  touch(entry);
  // Must stop the test on failure: value() on an error Result throws from std::get instead of
  // giving a plan.
  ASSERT_TRUE(plan().is_ok());
  EXPECT_EQ(plan().value().runtime, *folders.executable / "tidora-node");
  EXPECT_EQ(plan().value().entry_script, entry);
  EXPECT_EQ(plan().value().process_directory, dir.path() / "tmp" / "tidora");
  // A given data folder is taken as it stands, with no "tidora" added, and the temporary folder is
  // then ignored.
  const auto with_data = plan_launch(folders, kTriple, dir.path() / "data" / "io.tidora.desktop", dir.path());
  EXPECT_EQ(with_data.value().process_directory, dir.path() / "data" / "io.tidora.desktop");
}

TEST(SpawnApi, EnvironmentOverridesOnlyTheThreeVariables) {
  const ApiEnvironment env{8787, "http://127.0.0.1:5173", "tidora://localhost"};
  const auto values = api_environment_values(env);
  EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{{"TIDORA_API_PORT", "8787"},
                                                                      {"TIDORA_WEB_ORIGIN", "http://127.0.0.1:5173"},
                                                                      {"TIDORA_CORS_ORIGIN", "tidora://localhost"}}));
  // Names are compared whole, up to the '=': TIDORA_API_PORT=1 is dropped while TIDORA_API_PORTX=2
  // stays. The new values go to the end, not into the place of the entry they replace.
  EXPECT_EQ(
      merged_environment({"HOME=/h", "TIDORA_API_PORT=1", "TIDORA_API_PORTX=2", "EMPTY="}, values),
      (std::vector<std::string>{"HOME=/h", "TIDORA_API_PORTX=2", "EMPTY=", "TIDORA_API_PORT=8787",
                                "TIDORA_WEB_ORIGIN=http://127.0.0.1:5173", "TIDORA_CORS_ORIGIN=tidora://localhost"}));
}

// A launch plan whose runtime is the fake service.
LaunchPlan fake_plan(const fs::path& root) {
  const fs::path runtime = root / "bin" / "tidora-node";
  fs::create_directories(runtime.parent_path());
  // copy_file carries the permissions over, so the copy can be executed. It throws when the target
  // exists, so one root serves one plan.
  fs::copy_file(FAKE_LISTENER_PATH, runtime);
  // Left empty because the fake never opens it; it only prints the path it was given as an
  // argument.
  const fs::path entry = root / "lib" / "tidora" / "resources" / "tidora-api" / "server" / "index.mjs";
  touch(entry);
  // The process directory is not created here, which leaves that to launch_api unless a test makes
  // it first.
  return {runtime, entry, root / "data" / "io.tidora.desktop"};
}

// The fake service's report in its stdout log, once it has written it.
std::string service_report(const fs::path& process_directory) {
  const fs::path log = process_directory / "tidora-api.stdout.log";
  std::string text;
  // The fake prints the TIDORA_KEEP line last, with "(unset)" when there is no value, so once it
  // appears the lines before it are in the log too. On a timeout the text read so far is returned,
  // and the caller's checks fail showing it.
  testing::eventually(
      [&] {
        text = testing::read_text(log);
        return text.find("env TIDORA_KEEP") != std::string::npos;
      },
      5s);
  return text;
}

TEST(SpawnApi, LaunchGivesTheChildItsDirectoryArgumentEnvironmentAndFreshLogs) {
  TempDir dir;
  const LaunchPlan plan = fake_plan(dir.path());
  // Writing the old log also creates the process directory, which the permission change below
  // needs.
  testing::write_text(plan.process_directory / "tidora-api.stdout.log", "old output that must go\n");
  testing::write_text(plan.process_directory / "tidora-api.stderr.log", "old errors that must go\n");
  // Mode 0755 here and 0644 on the logs below; the end of the test expects 0700 and 0600.
  fs::permissions(plan.process_directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
  for (const char* log : {"tidora-api.stdout.log", "tidora-api.stderr.log"}) {
    fs::permissions(plan.process_directory / log,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  // The first two must lose to the launch's own values, while TIDORA_KEEP is not among the
  // overrides and must reach the child unchanged.
  setenv("TIDORA_API_PORT", "1", 1);
  setenv("TIDORA_CORS_ORIGIN", "*", 1);
  setenv("TIDORA_KEEP", "kept", 1);

  // The launch passes no --port and the test sets no TIDORA_FAKE_SERVE, so the fake only reports
  // 18301 and the port need not be free.
  const auto child = launch_api(plan, {18301, "http://127.0.0.1:5173", "tidora://localhost"});
  // Cleared before the assertion, which may leave the test early, so that later tests in this
  // process do not inherit the values. The child already has its own copy.
  unsetenv("TIDORA_API_PORT");
  unsetenv("TIDORA_CORS_ORIGIN");
  unsetenv("TIDORA_KEEP");
  ASSERT_TRUE(child.is_ok()) << child.status().message();
  ApiProcess holder(child.value());

  const std::string report = service_report(plan.process_directory);
  EXPECT_EQ(report.find("old output"), std::string::npos) << report;
  EXPECT_NE(report.find("pid " + std::to_string(child.value())), std::string::npos);
  // getcwd gives a path without symbolic links, so this comparison relies on the temporary
  // folder's path having none.
  EXPECT_NE(report.find("cwd " + plan.process_directory.string() + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find("arg " + plan.entry_script.string() + "\n"), std::string::npos) << report;
  // Looks for a second "arg " from one character past the first; the check above has already shown
  // that there is a first.
  EXPECT_EQ(report.find("arg ", report.find("arg ") + 1), std::string::npos) << "exactly one argument";
  // The closing line feed makes the match exact: without it, 183010 would pass for 18301.
  EXPECT_NE(report.find("env TIDORA_API_PORT=18301\n"), std::string::npos) << report;
  EXPECT_NE(report.find("env TIDORA_WEB_ORIGIN=http://127.0.0.1:5173\n"), std::string::npos) << report;
  EXPECT_NE(report.find("env TIDORA_CORS_ORIGIN=tidora://localhost\n"), std::string::npos) << report;
  EXPECT_NE(report.find("env TIDORA_KEEP=kept\n"), std::string::npos) << report;
  EXPECT_EQ(testing::read_text(plan.process_directory / "tidora-api.stderr.log"), "");
  // The folder and the logs an earlier start left readable are the person's alone now.
  EXPECT_EQ(fs::status(plan.process_directory).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const char* log : {"tidora-api.stdout.log", "tidora-api.stderr.log"}) {
    EXPECT_EQ(fs::status(plan.process_directory / log).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << log;
  }
}

TEST(SpawnApi, LaunchSucceedsWithOutputDiscardedWhenLogsCannotBeOpened) {
  TempDir dir;
  const LaunchPlan plan = fake_plan(dir.path());
  // A folder bearing the log's name cannot be opened for writing, even by root, whom permission
  // bits would not stop.
  fs::create_directories(plan.process_directory / "tidora-api.stdout.log");
  fs::create_directories(plan.process_directory / "tidora-api.stderr.log");
  const auto child = launch_api(plan, {18302, "a", "b"});
  ASSERT_TRUE(child.is_ok()) << child.status().message();
  ApiProcess holder(child.value());
  // A child that had already exited would count as gone here even before being reaped, because
  // process_exists rejects zombies.
  EXPECT_TRUE(testing::process_exists(child.value()));
}

TEST(SpawnApi, LaunchFailuresCarryTheSystemDescription) {
  TempDir dir;
  LaunchPlan plan = fake_plan(dir.path());

  LaunchPlan blocked = plan;
  // A plain file in the place of a parent folder makes creating the directory below it fail with
  // ENOTDIR, hence "Not a directory".
  touch(dir.path() / "a-file");
  blocked.process_directory = dir.path() / "a-file" / "io.tidora.desktop";
  EXPECT_EQ(launch_api(blocked, {1, "a", "b"}).status().message(),
            "Could not create Tidora process directory: Not a directory");

  LaunchPlan folder_runtime = plan;
  folder_runtime.runtime = dir.path() / "folder" / "tidora-node";
  // The path exists but is a folder, which plan_launch would accept, so the error only comes when
  // the system refuses to execute it.
  fs::create_directories(folder_runtime.runtime);
  EXPECT_EQ(launch_api(folder_runtime, {1, "a", "b"}).status().message(),
            "Failed to start Tidora API sidecar: Permission denied");
  // The copy shares its process directory with plan. It is created before the start is tried and
  // is not removed when the start fails.
  EXPECT_TRUE(fs::is_directory(plan.process_directory)) << "the process directory stays";
}

}  // namespace
}  // namespace tidora::shell

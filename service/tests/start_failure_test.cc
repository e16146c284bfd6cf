// What the service leaves behind when it cannot start or ends on a crash: its last error and the
// way out, in the data folder for the shell to tell the person; and a settings.json that cannot be
// used is said with its path and the fault, not only in the log.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "tests/service_process.h"

namespace tidora::service::testing {
namespace {

nlohmann::json last_error_in(const std::string& folder) {
  return nlohmann::json::parse(read_text_file(folder + "/tidora-api.last-error.json"), nullptr, false);
}

TEST(StartFailureTest, AServiceThatCannotStartOrCrashesLeavesItsErrorAndTheWayOut) {
  TempDir dir;
  ServiceProcess first(dir.path());
  std::string error;
  ASSERT_TRUE(first.start(&error)) << error;
  EXPECT_TRUE(last_error_in(dir.path()).is_discarded()) << "no error while it runs";

  // A second service on the same port cannot listen.
  TempDir other;
  ServiceProcess second(other.path());
  EXPECT_FALSE(second.start_on(first.port(), &error));
  auto failed = last_error_in(other.path());
  ASSERT_TRUE(failed.is_object()) << read_text_file(other.path() + "/tidora-api.last-error.json");
  EXPECT_NE(failed["error"].get<std::string>().find("Unable to listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << failed;
  EXPECT_NE(failed["wayOut"].get<std::string>().find("Another program is using Tidora's port"), std::string::npos)
      << failed;

  // A crash: the record names it and which files to move out of which folder.
  // Ends as it would have without the record: on the signal, or (under a sanitizer) in its report.
  EXPECT_NE(first.stop(SIGSEGV), 0);
  auto crashed = last_error_in(dir.path());
  ASSERT_TRUE(crashed.is_object());
  EXPECT_EQ(crashed["error"], "Tidora's local service crashed with a memory fault (signal 11).");
  const std::string way_out = crashed["wayOut"];
  EXPECT_NE(way_out.find("move tidora-history.sqlite3"), std::string::npos) << way_out;
  EXPECT_NE(way_out.find("the imports folder out of " + dir.path()), std::string::npos) << way_out;
  EXPECT_TRUE(crashed["at"].is_string());

  // The next start that listens clears it.
  ASSERT_TRUE(first.start(&error)) << error;
  EXPECT_TRUE(last_error_in(dir.path()).is_discarded());
}

TEST(StartFailureTest, ASettingsFileThatCannotBeUsedIsSaidWithItsPathAndFault) {
  struct Case {
    const char* text;
    const char* problem;  // empty: no problem
  };
  const Case cases[] = {
      {"{\"redditClientId\": \"abc\",}", "settings.json is not valid JSON (at line 1, column 26)."},
      {"{\n  \"redditClientId\": abc\n}", "settings.json is not valid JSON (at line 2, column 21)."},
      {"", "settings.json is not valid JSON (at line 1, column 1)."},
      {"[\"abc\"]", "settings.json must hold a JSON object"},
      {"{\"redditClientId\": 12}", "settings.json: redditClientId must be a text in quotes."},
      {"{\"redditClientId\": \"abc\"}", ""},
      {"{}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    std::ofstream(dir.path() + "/settings.json") << c.text;
    ServiceProcess service(dir.path(), {{"TIDORA_REDDIT_CLIENT_ID", ""}});
    std::string error;
    ASSERT_TRUE(service.start(&error)) << error;
    auto config = service.get("/api/reddit/config").body;
    if (*c.problem == '\0') {
      EXPECT_FALSE(config.contains("settingsProblem")) << config;
      continue;
    }
    const std::string problem = config.value("settingsProblem", "");
    EXPECT_EQ(problem.rfind(dir.path() + "/", 0), 0u) << "names the file's path: " << problem;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_EQ(config["settingsPath"], dir.path() + "/settings.json");
    EXPECT_NE(service.stderr_text().find(c.problem), std::string::npos) << service.stderr_text();
  }
}

}  // namespace
}  // namespace tidora::service::testing

// The bridge's decisions: which names are commands, the wire form, and the argument check made
// before the command runs.
#include "command_bridge.h"

#include <gtest/gtest.h>

#include "platform/bridge_message.h"

namespace tidora::shell {
namespace {

using nlohmann::json;

// Pins the exact match: a wrong letter case, a space at either end, one letter too few and the
// empty name all have to miss.
TEST(CommandBridge, RegistersItsCommandsByTheirExactNames) {
  EXPECT_EQ(registered_command("open_embedded_authenticator"), Command::open_embedded_authenticator);
  EXPECT_EQ(registered_command("set_run_activity"), Command::set_run_activity);
  EXPECT_EQ(registered_command("service_failure"), Command::service_failure);
  EXPECT_EQ(registered_command("end_background"), Command::end_background);
  for (const char* other :
       {"Open_embedded_authenticator", "OPEN_EMBEDDED_AUTHENTICATOR", " open_embedded_authenticator",
        "open_embedded_authenticator ", "open_embedded_authenticato", "Set_run_activity", "set_run_activity ",
        "Service_failure", "service_failure ", "plugin:window|close", "plugin:event|listen", ""}) {
    EXPECT_FALSE(is_registered_command(other)) << other;
  }
  EXPECT_EQ(platform::command_not_found("plugin:window|close"), "Command plugin:window|close not found");
}

// Unknown members such as extra are ignored, while state must be one of two exact words.
TEST(CommandBridge, ChecksTheRunActivityState) {
  EXPECT_EQ(run_activity_from_args({{"state", "working"}}).value(), RunActivity::working);
  EXPECT_EQ(run_activity_from_args({{"state", "idle"}, {"extra", 1}}).value(), RunActivity::idle);
  const std::string expected = "invalid args `state` for command `set_run_activity`: expected \"working\" or \"idle\"";
  // Another letter case, an unknown word and a value that is not a string all get the same
  // message; only an absent key has its own.
  for (const json& args : {json{{"state", "Working"}}, json{{"state", "paused"}}, json{{"state", true}}}) {
    EXPECT_EQ(run_activity_from_args(args).status().message(), expected) << args.dump();
  }
  EXPECT_EQ(run_activity_from_args(json::object()).status().message(),
            "invalid args `state` for command `set_run_activity`: missing required key state");
  // A bare string is refused even though its text is a valid state, because arguments must come as
  // an object.
  EXPECT_FALSE(run_activity_from_args("working").is_ok());
}

TEST(CommandBridge, ParsesTheWireForm) {
  const auto call = platform::parse_bridge_message(R"({"name":"x","args":{"a":1}})");
  ASSERT_TRUE(call.is_ok());
  EXPECT_EQ(call.value().name, "x");
  EXPECT_EQ(call.value().args, json({{"a", 1}}));
  // Leaving args out equals sending an empty object, so commands without arguments need not send
  // any.
  EXPECT_EQ(platform::parse_bridge_message(R"({"name":"x"})").value().args, json::object());
  // Some of these are valid JSON: 42, the list and null fail for not being objects, and the last
  // two for having no name that is a string.
  for (const char* bad : {"", "not json", "42", "[1,2]", "null", R"({"args":{}})", R"({"name":7})"}) {
    EXPECT_FALSE(platform::parse_bridge_message(bad).is_ok()) << bad;
  }
}

// The bridge checks only presence and type. Whether a value makes sense is left to the command.
TEST(CommandBridge, ChecksAuthenticatorArgumentsBeforeTheCommandRuns) {
  const json good = {{"provider", "reddit"},
                     {"url", "https://www.reddit.com/"},
                     {"title", "Connect Reddit"},
                     {"completionPrefixes", {"http://127.0.0.1:8787/api/auth/reddit/complete"}},
                     {"extra", true}};
  const auto request = auth_request_from_args(good);
  ASSERT_TRUE(request.is_ok()) << request.status().message();
  EXPECT_EQ(request.value().provider, "reddit");
  EXPECT_EQ(request.value().completion_prefixes.size(), 1u);
  // An unsupported provider is the command's own check, not the bridge's.
  json other = good;
  other["provider"] = "Twitter";
  EXPECT_TRUE(auth_request_from_args(other).is_ok());

  // One defect per row, with the key it must be blamed on and the end of the expected message.
  struct Case {
    const char* key;
    json value;  // null: the key is left out
    const char* problem;
  } cases[] = {
      {"provider", nullptr, "missing required key provider"},
      {"provider", 3, "expected a string"},
      {"url", nullptr, "missing required key url"},
      {"url", json::array(), "expected a string"},
      {"title", nullptr, "missing required key title"},
      {"completionPrefixes", nullptr, "missing required key completionPrefixes"},
      {"completionPrefixes", "http://x/", "expected a list of strings"},
      {"completionPrefixes", {"http://x/", 4}, "expected a list of strings"},
  };
  for (const auto& c : cases) {
    // Each round starts from a fresh copy of the good arguments, so the row's defect is the only
    // one and the message cannot come from an earlier row.
    json args = good;
    // Null stands for leaving the key out, so this table cannot hold a case where the key is
    // present with a null value.
    if (c.value.is_null()) {
      args.erase(c.key);
    } else {
      args[c.key] = c.value;
    }
    EXPECT_EQ(auth_request_from_args(args).status().message(),
              std::string("invalid args `") + c.key + "` for command `open_embedded_authenticator`: " + c.problem);
  }
  EXPECT_FALSE(auth_request_from_args(json::array()).is_ok());
}

}  // namespace
}  // namespace tidora::shell

// The completion watch as a table of addresses against prefixes.
#include "completion_watch.h"

#include <gtest/gtest.h>

namespace tidora::shell {
namespace {

TEST(CompletionWatch, DecidesCompletionAndStatusByteForByte) {
  const std::string complete = "http://127.0.0.1:8787/api/auth/reddit/complete";
  struct Case {
    std::vector<std::string> prefixes;
    std::string address;
    // Empty when no prefix matches. A match is expected to count as an error unless
    // result=connected stands in the query or after the #, in that exact spelling.
    std::optional<std::string> payload;
  } cases[] = {
      {{complete}, complete + "?result=connected", "reddit:connected"},
      {{complete}, complete + "?result=error&message=denied", "reddit:error"},
      {{complete}, complete, "reddit:error"},
      {{complete}, complete + "?x=1#result=connected", "reddit:connected"},
      {{complete}, complete + "?result=Connected", "reddit:error"},
      {{complete}, "https://www.reddit.com/api/v1/authorize?result=connected", std::nullopt},
      {{complete}, "http://127.0.0.1:8787/api/auth/reddit/comp", std::nullopt},  // prefix longer
      {{"HTTP://127.0.0.1:8787/api/auth/reddit/complete"}, complete + "?result=connected", std::nullopt},
      {{"https://a.example/", complete}, complete + "?result=connected", "reddit:connected"},
      {{""}, "https://www.reddit.com/login", "reddit:error"},
      {{}, complete, std::nullopt},
  };
  for (const auto& c : cases) {
    const CompletionWatch watch{c.prefixes, "reddit", "tidora-auth-reddit"};
    EXPECT_EQ(completion_payload(watch, c.address), c.payload) << c.address;
  }
  // The address still says reddit, so this shows that the payload's first part comes from the
  // watch.
  EXPECT_EQ(completion_payload({{complete}, "discord", "tidora-auth-discord"}, complete + "?result=connected"),
            "discord:connected");
}

}  // namespace
}  // namespace tidora::shell

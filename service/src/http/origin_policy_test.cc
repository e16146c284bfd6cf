/*
 * Runs one policy over a table of requests and checks the kind and status `judge` gives each. Rows
 * differ from a served request mostly in one fact, so a failure points at the rule behind it.
 */
#include "http/origin_policy.h"

#include <gtest/gtest.h>

namespace tidora::service::http {
namespace {

TEST(OriginPolicyTest, JudgesEachRule) {
  // The port is part of what is tested: a Host without ":18200", or with anything after it, must
  // be refused.
  OriginPolicy policy(18200, {"tidora://localhost", "http://127.0.0.1:5173"});
  using K = Verdict::Kind;
  struct Case {
    RequestFacts facts;
    K kind;
    // Checked besides the kind because 403 and 415 are both kRefuse; the status shows which rule
    // answered.
    int status;
  };
  // Facts are filled by position: method, host, origin, has_origin, content type, path. A new
  // member in the middle of RequestFacts would shift every row. The POST rows to "/" without an
  // Origin expect 415, since that path needs no Origin and the JSON rule is the one that stops
  // them.
  std::vector<Case> cases = {
      {{"GET", "127.0.0.1:18200", "", false, "", "/"}, K::kServe, 200},
      {{"GET", "LOCALHOST:18200", "", false, "", "/"}, K::kServe, 200},
      {{"GET", "", "", false, "", "/"}, K::kRefuse, 403},
      {{"GET", "127.0.0.1", "", false, "", "/"}, K::kRefuse, 403},
      {{"GET", "127.0.0.1:18200.evil", "", false, "", "/"}, K::kRefuse, 403},
      {{"GET", "127.0.0.1:18200", "http://127.0.0.1:5173/", true, "", "/"}, K::kRefuse, 403},
      {{"GET", "127.0.0.1:18200", "", true, "", "/"}, K::kRefuse, 403},
      {{"OPTIONS", "127.0.0.1:18200", "tidora://localhost", true, "", "/"}, K::kPreflight, 204},
      {{"OPTIONS", "127.0.0.1:18200", "", false, "", "/"}, K::kRefuse, 403},
      {{"POST", "127.0.0.1:18200", "tidora://localhost", true, "Application/JSON ; charset=UTF-8", "/"},
       K::kServe,
       200},
      {{"POST", "127.0.0.1:18200", "", false, "application/jsonp", "/"}, K::kRefuse, 415},
      {{"POST", "127.0.0.1:18200", "", false, "multipart/form-data", "/"}, K::kRefuse, 415},
      // Every /api/ address but the sign-in's return needs an allowed Origin.
      {{"GET", "127.0.0.1:18200", "", false, "", "/api/reddit/items"}, K::kRefuse, 403},
      {{"GET", "127.0.0.1:18200", "tidora://localhost", true, "", "/api/reddit/items"}, K::kServe, 200},
      {{"POST", "127.0.0.1:18200", "", false, "application/json", "/api/reddit/delete"}, K::kRefuse, 403},
      {{"GET", "127.0.0.1:18200", "", false, "", "/api/auth/reddit/callback"}, K::kServe, 200},
      {{"GET", "127.0.0.1:18200", "", false, "", "/api/auth/discord/complete"}, K::kServe, 200},
      {{"GET", "127.0.0.1:18200", "", false, "", "/api/auth/reddit/callback/x"}, K::kRefuse, 403},
      {{"GET", "127.0.0.1:18200", "", false, "", "/api/auth//callback"}, K::kRefuse, 403},
      {{"POST", "127.0.0.1:18200", "", false, "application/json", "/api/auth/reddit/start"}, K::kRefuse, 403},
  };
  for (const auto& c : cases) {
    Verdict v = policy.judge(c.facts);
    // The request is printed on failure, as the loop gives each row the same source position.
    EXPECT_EQ(v.kind, c.kind) << c.facts.method << " " << c.facts.host << " " << c.facts.origin << " " << c.facts.path;
    EXPECT_EQ(v.status, c.status) << c.facts.method << " " << c.facts.host << " " << c.facts.origin;
  }
}

}  // namespace
}  // namespace tidora::service::http

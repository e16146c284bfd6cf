// Sign-in over real HTTP: the consent page and its form, the token endpoint's grants and
// errors, refresh, revocation, expiry and scopes.
#include "http_client.h"

namespace tidora::sandbox::testing {
namespace {

const char* kClientAuth = "Authorization: Basic dGlkb3JhLXNhbmRib3g6";  // tidora-sandbox:

std::string authorize_query(const std::string& client_id, const std::string& redirect,
                            const std::string& scope = "identity history read edit") {
  return "?" + form({{"client_id", client_id},
                     {"response_type", "code"},
                     {"state", "st-1"},
                     {"redirect_uri", redirect},
                     {"duration", "permanent"},
                     {"scope", scope}});
}

class AuthTest : public SandboxTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(AuthTest, ConsentPageIsPlainlyASandboxWithAllowAndDecline) {
  for (const char* path : {"/api/v1/authorize", "/api/v1/authorize.compact"}) {
    HttpResponse page = http_->get(path + authorize_query("tidora-sandbox", kRedirect));
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_NE(page.header("content-type").find("text/html"), std::string::npos);
    EXPECT_NE(page.body.find("Tidora sandbox: sample data, not your Reddit account"), std::string::npos);
    EXPECT_NE(page.body.find("u/tidora_sample"), std::string::npos);
    EXPECT_NE(page.body.find("value=\"allow\""), std::string::npos);
    EXPECT_NE(page.body.find("value=\"decline\""), std::string::npos);
    EXPECT_NE(page.body.find("name=\"state\" value=\"st-1\""), std::string::npos);
  }
}

TEST_F(AuthTest, UntrustedOrMalformedAuthorizeRequestsGetAnErrorPageNeverARedirect) {
  struct Case {
    std::string query;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {authorize_query("someone-else", kRedirect), "invalid client id"},
      {authorize_query("tidora-sandbox", std::string(kRedirect) + "/"), "invalid redirect_uri"},
      {authorize_query("tidora-sandbox", "http://evil.example/cb"), "invalid redirect_uri"},
      {"?client_id=tidora-sandbox&response_type=code&redirect_uri=" + form({{"", kRedirect}}).substr(1) +
           "&scope=identity",
       "missing state"},
      {authorize_query("tidora-sandbox", kRedirect, "identity,bogus"), "invalid scope"},
  };
  for (const auto& c : cases) {
    HttpResponse page = http_->get("/api/v1/authorize" + c.query);
    EXPECT_EQ(page.status, 400) << c.query;
    EXPECT_EQ(page.header("location"), "") << c.query;
    EXPECT_NE(page.body.find(c.reason), std::string::npos) << c.query << "\n" << page.body;
  }
  // The form post checks client and redirect URI again.
  HttpResponse post = http_->post_form("/api/v1/authorize", {{"client_id", "tidora-sandbox"},
                                                             {"response_type", "code"},
                                                             {"state", "x"},
                                                             {"redirect_uri", "http://evil.example/cb"},
                                                             {"scope", "identity"},
                                                             {"answer", "allow"}});
  EXPECT_EQ(post.status, 400);
  EXPECT_EQ(post.header("location"), "");
}

TEST_F(AuthTest, DeclineRedirectsWithAccessDeniedAndTheState) {
  HttpResponse res = http_->post_form("/api/v1/authorize", {{"client_id", "tidora-sandbox"},
                                                            {"response_type", "code"},
                                                            {"state", "a b&c"},
                                                            {"redirect_uri", kRedirect},
                                                            {"duration", "permanent"},
                                                            {"scope", "identity"},
                                                            {"answer", "decline"}});
  EXPECT_EQ(res.status, 302);
  EXPECT_EQ(res.header("location"), std::string(kRedirect) + "?state=a%20b%26c&error=access_denied");
}

TEST_F(AuthTest, CodeExchangeRefreshAndRevokeRoundTrip) {
  Tokens first = sign_in();
  ASSERT_FALSE(first.access.empty());
  ASSERT_FALSE(first.refresh.empty());

  HttpResponse me = http_->get("/api/v1/me?raw_json=1", api(first.access));
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json()["name"], "tidora_sample");
  EXPECT_EQ(me.json()["oauth_client_id"], "tidora-sandbox");
  EXPECT_TRUE(me.json()["created_utc"].is_number_float());

  HttpResponse refreshed = http_->post_form(
      "/api/v1/access_token", {{"grant_type", "refresh_token"}, {"refresh_token", first.refresh}}, {kClientAuth});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  auto body = refreshed.json();
  EXPECT_EQ(body["token_type"], "bearer");
  EXPECT_EQ(body["expires_in"], 3600);
  EXPECT_EQ(body["scope"], "edit history identity read");
  EXPECT_EQ(body["refresh_token"], first.refresh);
  const std::string second = body["access_token"];
  EXPECT_NE(second, first.access);
  EXPECT_EQ(http_->get("/api/v1/me", api(second)).status, 200);

  // Revoking the refresh token takes every access token made from it.
  HttpResponse revoke = http_->post_form(
      "/api/v1/revoke_token", {{"token", first.refresh}, {"token_type_hint", "refresh_token"}}, {kClientAuth});
  EXPECT_EQ(revoke.status, 200);
  EXPECT_EQ(revoke.body, "");
  for (const std::string& access : {first.access, second}) {
    HttpResponse gone = http_->get("/api/v1/me", api(access));
    EXPECT_EQ(gone.status, 401);
    EXPECT_EQ(gone.json(), nlohmann::json({{"message", "Unauthorized"}, {"error", 401}}));
    EXPECT_EQ(gone.header("www-authenticate"), "Bearer realm=\"reddit\", error=\"invalid_token\"");
  }
  HttpResponse again = http_->post_form(
      "/api/v1/access_token", {{"grant_type", "refresh_token"}, {"refresh_token", first.refresh}}, {kClientAuth});
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.json(), nlohmann::json({{"message", "Bad Request"}, {"error", 400}}));
  // Revoking an unknown token is not an error.
  EXPECT_EQ(http_->post_form("/api/v1/revoke_token", {{"token", "nope"}}, {kClientAuth}).status, 200);
}

TEST_F(AuthTest, CodesAreSingleUseBoundToTheRedirectAndExpireAfterTenMinutes) {
  auto consent = [&] {
    HttpResponse res = http_->post_form("/api/v1/authorize", {{"client_id", "tidora-sandbox"},
                                                              {"response_type", "code"},
                                                              {"state", "s"},
                                                              {"redirect_uri", kRedirect},
                                                              {"scope", "identity"},
                                                              {"answer", "allow"}});
    const std::string location = res.header("location");
    return location.substr(location.find("code=") + 5);
  };
  auto exchange = [&](const std::string& code, const std::string& redirect) {
    return http_->post_form("/api/v1/access_token",
                            {{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirect}},
                            {kClientAuth});
  };
  const std::string code = consent();
  HttpResponse ok = exchange(code, kRedirect);
  EXPECT_EQ(ok.status, 200);
  EXPECT_FALSE(ok.json().contains("refresh_token")) << "a temporary grant has no refresh token";
  EXPECT_EQ(exchange(code, kRedirect).status, 400) << "a code is single-use";
  EXPECT_EQ(exchange(consent(), "http://127.0.0.1:8787/other").status, 400);
  const std::string late = consent();
  now_->store(now_->load() + 601);
  EXPECT_EQ(exchange(late, kRedirect).status, 400);
}

TEST_F(AuthTest, TokenEndpointRefusesBadClientsGrantsAndBodies) {
  const Fields good = {{"grant_type", "refresh_token"}, {"refresh_token", "x"}};
  for (const char* auth : {"", "Authorization: Basic c29tZW9uZS1lbHNlOg==",
                           "Authorization: Basic dGlkb3JhLXNhbmRib3g6c2VjcmV0", "Authorization: Basic !!"}) {
    std::vector<std::string> headers;
    if (*auth) headers.push_back(auth);
    HttpResponse res = http_->post_form("/api/v1/access_token", good, headers);
    EXPECT_EQ(res.status, 401) << auth;
    EXPECT_EQ(res.header("www-authenticate"), "Basic realm=\"reddit\"");
  }
  HttpResponse json_body =
      http_->post("/api/v1/access_token", R"({"grant_type":"refresh_token"})", "application/json", {kClientAuth});
  EXPECT_EQ(json_body.json()["error"], "unsupported_grant_type");
  EXPECT_EQ(http_->post_form("/api/v1/access_token", {{"grant_type", "password"}}, {kClientAuth}).json()["error"],
            "unsupported_grant_type");
  EXPECT_EQ(
      http_->post_form("/api/v1/access_token", {{"grant_type", "authorization_code"}}, {kClientAuth}).json()["error"],
      "invalid_request");
  EXPECT_EQ(http_->post_form("/api/v1/access_token", {{"grant_type", "refresh_token"}}, {kClientAuth}).json()["error"],
            "invalid_request");
  // Still serving after all that.
  EXPECT_FALSE(sign_in().access.empty());
}

TEST_F(AuthTest, AccessTokensExpireAfterTheirLifetime) {
  ASSERT_EQ(http_->post("/__sandbox/faults", R"({"tokenTtlSeconds": 30})", "application/json").status, 200);
  Tokens tokens = sign_in();
  EXPECT_EQ(http_->get("/api/v1/me", api(tokens.access)).status, 200);
  now_->store(now_->load() + 29);
  EXPECT_EQ(http_->get("/api/v1/me", api(tokens.access)).status, 200);
  now_->store(now_->load() + 2);
  EXPECT_EQ(http_->get("/api/v1/me", api(tokens.access)).status, 401);
  HttpResponse refreshed = http_->post_form(
      "/api/v1/access_token", {{"grant_type", "refresh_token"}, {"refresh_token", tokens.refresh}}, {kClientAuth});
  EXPECT_EQ(refreshed.json()["expires_in"], 30);
  EXPECT_EQ(http_->get("/api/v1/me", api(refreshed.json()["access_token"])).status, 200);
}

TEST_F(AuthTest, MissingScopeAnswers403InsufficientScope) {
  Tokens tokens = sign_in("identity");
  EXPECT_EQ(http_->get("/api/v1/me", api(tokens.access)).status, 200);
  for (const char* path : {"/user/tidora_sample/overview", "/api/info?id=t1_x"}) {
    HttpResponse res = http_->get(path, api(tokens.access));
    EXPECT_EQ(res.status, 403) << path;
    EXPECT_EQ(res.json(), nlohmann::json({{"error", 403}}));
    EXPECT_EQ(res.header("www-authenticate"), "Bearer realm=\"reddit\", error=\"insufficient_scope\"");
  }
  HttpResponse del = http_->post_form("/api/del", {{"id", "t1_x"}}, api(tokens.access));
  EXPECT_EQ(del.status, 403);
}

class AuthLegacyTest : public SandboxTest {
 protected:
  void SetUp() override {
    Options options;
    options.legacy_token_errors = true;
    start(options);
  }
};

TEST_F(AuthLegacyTest, BadGrantsAnswer200InvalidGrant) {
  HttpResponse res = http_->post_form("/api/v1/access_token",
                                      {{"grant_type", "refresh_token"}, {"refresh_token", "unknown"}}, {kClientAuth});
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.json(), nlohmann::json({{"error", "invalid_grant"}}));
}

}  // namespace
}  // namespace tidora::sandbox::testing

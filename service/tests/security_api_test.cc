// The rules that keep other web pages and hosts away from the service, and bad input away from the
// history, as tables of requests against the real process.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/run_fixtures.h"
#include "tests/service_fixture.h"

namespace tidora::service::testing {
namespace {

// Each test starts the service with the settings it is about.
class SecurityApiTest : public ServiceFixture {
 protected:
  // Left empty so that the base fixture does not start a service with default settings. Each test
  // must call start before it touches service_.
  void SetUp() override {}
};

// Sends one request per row and checks the status, the allowed origin in the answer and the error
// body, then counts what was stored.
TEST_F(SecurityApiTest, RequestsAreJudgedByHostOriginAndContentType) {
  // The service has to run before the table is built, because two rows put its actual port in the
  // Host header. The web origin is allowed through this setting; the desktop origin needs none.
  start({{"TIDORA_WEB_ORIGIN", "http://127.0.0.1:5173"}});
  struct Case {
    const char* what;
    std::string method;
    std::map<std::string, std::string> headers;
    int status;
    std::string allow_origin;  // expected Access-Control-Allow-Origin, empty for none
  };
  const std::string json = "application/json";
  // Rows refused with 403 expect no allowed origin, so a browser keeps the answer from the page.
  // Rows refused with 415 come from an accepted origin and still name it, which lets that page
  // read the error. The origin "null" is what browsers send for pages such as sandboxed frames,
  // and it counts as foreign.
  std::vector<Case> cases = {
      {"GET without Origin", "GET", {}, 403, ""},
      {"desktop origin", "GET", {{"Origin", "tidora://localhost"}}, 200, "tidora://localhost"},
      {"web origin", "GET", {{"Origin", "http://127.0.0.1:5173"}}, 200, "http://127.0.0.1:5173"},
      {"localhost host",
       "GET",
       {{"Host", "localhost:" + std::to_string(service_->port())}, {"Origin", "tidora://localhost"}},
       200,
       "tidora://localhost"},
      {"foreign origin", "GET", {{"Origin", "https://evil.example"}}, 403, ""},
      {"null origin", "GET", {{"Origin", "null"}}, 403, ""},
      {"rebinding host", "GET", {{"Host", "evil.example:" + std::to_string(service_->port())}}, 403, ""},
      {"other port in host", "GET", {{"Host", "127.0.0.1:1"}}, 403, ""},
      {"preflight allowed",
       "OPTIONS",
       {{"Origin", "tidora://localhost"}, {"Access-Control-Request-Method", "POST"}},
       204,
       "tidora://localhost"},
      {"preflight foreign", "OPTIONS", {{"Origin", "https://evil.example"}}, 403, ""},
      {"post without content type", "POST", {{"Origin", "tidora://localhost"}}, 415, "tidora://localhost"},
      {"post as form",
       "POST",
       {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", "tidora://localhost"}},
       415,
       "tidora://localhost"},
      {"post as text",
       "POST",
       {{"Content-Type", "text/plain"}, {"Origin", "tidora://localhost"}},
       415,
       "tidora://localhost"},
      {"post as bytes where no bytes are taken",
       "POST",
       {{"Content-Type", "application/octet-stream"}, {"Origin", "tidora://localhost"}},
       415,
       "tidora://localhost"},
      {"post without Origin", "POST", {{"Content-Type", "application/json"}}, 403, ""},
      {"post json charset",
       "POST",
       {{"Content-Type", "application/json; charset=utf-8"}, {"Origin", "tidora://localhost"}},
       200,
       "tidora://localhost"},
  };
  for (const auto& c : cases) {
    std::string path = c.method == "POST" ? "/api/job-runs" : "/api/archive";
    // Each posted run has one item and a job id made from the row's name, such as "job-post as
    // form". A refused run that was stored anyway would therefore appear as a record of its own
    // and raise the count of 1 checked after the loop.
    std::string body = c.method == "POST" ? sample_run("job-" + std::string(c.what), 1).dump() : "";
    // The general request call is used because rows decide their own headers, including having no
    // Origin at all.
    auto a = service_->request(c.method, path, body, c.headers);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
    EXPECT_EQ(a.header("Access-Control-Allow-Origin"), c.allow_origin) << c.what;
    if (c.status >= 400) {
      EXPECT_TRUE(a.body.contains("error")) << c.what << ": " << a.text;
    }
  }
  // Only the one allowed JSON post was stored.
  EXPECT_EQ(service_->get("/api/archive").body["records"].size(), 1u);
  // A JSON content type makes browsers ask permission first, and they block the post unless the
  // preflight answer lists Content-Type among the allowed headers.
  auto pre = service_->request("OPTIONS", "/api/job-runs", "", {{"Origin", "tidora://localhost"}});
  EXPECT_NE(pre.header("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos);
}

// Covers input that fails at different depths and paths that do not exist, then checks that the
// same process still answers and has stored nothing.
TEST_F(SecurityApiTest, BadInputGetsAnErrorAndTheServiceKeepsServing) {
  start();
  struct Case {
    const char* what;
    std::string method, path, body;
    int status;
  };
  // The first row does not parse, the next two parse but are not objects, and the fourth is an
  // object with no run in it; all get 400. A GET on the path that takes posted runs gets 404, the
  // same as an unknown path.
  std::vector<Case> cases = {
      {"malformed json", "POST", "/api/job-runs", "{\"items\": [", 400},
      {"json array", "POST", "/api/job-runs", "[1,2]", 400},
      {"json text", "POST", "/api/job-runs", "\"run\"", 400},
      {"empty run", "POST", "/api/job-runs", "{}", 400},
      {"unknown path", "GET", "/api/nothing-here", "", 404},
      {"unknown post path", "POST", "/api/reddit/purge-all", "{}", 404},
      {"wrong method", "GET", "/api/job-runs", "", 404},
  };
  for (const auto& c : cases) {
    auto a = c.method == "GET" ? service_->get(c.path) : service_->post(c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
    // The object check must come first: looking up a key on a json array or string throws, and the
    // short circuit avoids that.
    EXPECT_TRUE(a.body.is_object() && a.body["error"].is_string()) << c.what << ": " << a.text;
  }
  EXPECT_EQ(service_->get("/api/archive").status, 200);
  EXPECT_EQ(service_->get("/api/archive").body["records"].size(), 0u);
}

// A body over the limit is refused with an error, and nothing of it is stored.
TEST_F(SecurityApiTest, OversizedBodyIsRefusedWithAnError) {
  start();
  // The padding alone is 65 MiB, or 68157440 bytes, inside well-formed JSON, so the refusal is
  // about size and not syntax.
  std::string body = "{\"pad\": \"" + std::string(65u * 1024u * 1024u, 'x') + "\"}";
  auto a = service_->post("/api/job-runs", body);
  EXPECT_EQ(a.status, 413);
  // The failure message is cut to 200 characters to keep an unexpected long answer out of the log.
  EXPECT_NE(a.body.value("error", "").find("larger than"), std::string::npos) << a.text.substr(0, 200);
  EXPECT_EQ(service_->get("/api/archive").status, 200);
}

// A wildcard setting does not stop the service from starting. It leaves a warning on stderr, an
// arbitrary origin still gets 403, and the desktop origin is answered by name and not with a star.
TEST_F(SecurityApiTest, AnyOriginIsNotHonouredAndTheDesktopOriginIsAllowedInstead) {
  start({{"TIDORA_CORS_ORIGIN", "*"}});
  EXPECT_NE(service_->stderr_text().find("TIDORA_CORS_ORIGIN=* is not honoured"), std::string::npos);
  EXPECT_EQ(service_->get("/api/archive", {{"Origin", "https://any.example"}}).status, 403);
  auto a = service_->get("/api/archive", {{"Origin", "tidora://localhost"}});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.header("Access-Control-Allow-Origin"), "tidora://localhost");
}

TEST_F(SecurityApiTest, ASecondServiceCannotShareThePort) {
  start();
  // The second service gets its own directory, so the port is what the two compete for and a clash
  // over files cannot be the cause of the failure.
  TempDir other;
  ServiceProcess second(other.path());
  std::string error;
  EXPECT_FALSE(second.start_on(service_->port(), &error));
  EXPECT_NE(error.find("Unable to listen"), std::string::npos) << error;
  // The failed start must not disturb the service that already holds the port.
  EXPECT_EQ(service_->get("/api/archive").status, 200);
}

// Reading the configuration or status works without a bot token and reports its absence, while
// requests that need Discord answer 503.
TEST_F(SecurityApiTest, DiscordWithoutConfigurationSaysItIsNotSetUp) {
  start();
  EXPECT_EQ(service_->get("/api/discord/config").body["botTokenConfigured"], false);
  auto status = service_->get("/api/discord/status");
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body["botTokenConfigured"], false);
  EXPECT_EQ(status.body["guilds"], nlohmann::json::array());
  // All three requests are sent, in this order, before the loop body runs, because the braces
  // build the whole list first. The delete carries both ids, so its 503 is about the setup and not
  // about missing input.
  for (const auto& a : {service_->get("/api/discord/items?guildId=1&limit=25"),
                        service_->post("/api/discord/delete", R"({"channelId":"1","messageId":"2"})"),
                        service_->post("/api/auth/discord/start", "{}")}) {
    EXPECT_EQ(a.status, 503) << a.text;
    EXPECT_NE(a.body.value("error", "").find("not set up"), std::string::npos) << a.text;
  }
  EXPECT_EQ(service_->get("/api/local-browser/discord/status").body["available"], false);
}

// SIGTERM by default ends a process without a normal exit, so a clean end needs the service to
// handle the signal and exit by itself.
TEST_F(SecurityApiTest, SigtermEndsTheServiceCleanly) {
  start();
  EXPECT_EQ(service_->stop(SIGTERM), 0);
}

}  // namespace
}  // namespace tidora::service::testing

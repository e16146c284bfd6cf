/*
 * Runs a sandbox inside the test process and a separate service pointed at it, and drives both
 * over loopback HTTP. Starting picks a port, builds the sandbox around the redirect address on
 * that port, then launches the service with an environment that names both; the other helpers need
 * that to have succeeded. Sign-in walks the redirects by hand, one request per step. The service's
 * environment and the data folder are kept, so a restart brings up a service with the same
 * settings.
 */
#include "tests/reddit_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstdlib>

#include "net/http_client.h"

namespace tidora::service::testing {
namespace {

// Binds and closes again, so the port is only known to be free at that moment and is not reserved.
// SO_REUSEADDR keeps connections of an earlier run that linger in TIME_WAIT from making it look
// taken.
bool port_free(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

Answer http_call(const std::string& method, const std::string& url, const std::string& body,
                 const std::string& content_type, const std::map<std::string, std::string>& headers) {
  // url: http://127.0.0.1:PORT/path?query
  auto host_start = url.find("://") + 3;
  auto path_start = url.find('/', host_start);
  std::string hostport = url.substr(host_start, path_start - host_start);
  std::string path = path_start == std::string::npos ? "/" : url.substr(path_start);
  auto colon = hostport.find(':');
  httplib::Client client(hostport.substr(0, colon), std::atoi(hostport.substr(colon + 1).c_str()));
  client.set_read_timeout(120, 0);
  httplib::Headers h(headers.begin(), headers.end());
  // Any method but GET is sent as POST. The client does not follow redirects by default, so
  // callers get the 302 itself and can read its Location.
  return answer_of(method == "GET" ? client.Get(path, h) : client.Post(path, h, body, content_type));
}

void RedditFixture::start(sandbox::Options options, std::map<std::string, std::string> env) {
  const char* base_env = std::getenv("TIDORA_TEST_PORT_BASE");
  int base = base_env ? std::atoi(base_env) : 18200;
  // Reads the offset on each call, so advancing it takes effect without a restart. The lambda
  // holds `this`, so the fixture must outlive the sandbox's use of the clock.
  options.clock = [this] {
    auto now = std::chrono::system_clock::now();
    return std::chrono::duration<double>(now.time_since_epoch()).count() + offset_.load();
  };
  std::string error;
  // The sandbox must know the service's redirect address before the service binds its port, so a
  // port taken meanwhile by a parallel test means trying the next one with a new sandbox.
  for (int i = 0; i < 100; ++i) {
    // Spreads parallel test processes over 100 ports, each tried once: process 1234 gives 8638, so
    // 18238 first with the default base, then 18239, wrapping to 18200 at i = 62.
    int port = base + static_cast<int>((getpid() * 7 + i) % 100);
    if (!port_free(port)) continue;
    std::string own = "http://127.0.0.1:" + std::to_string(port);
    options.redirect_uri = own + "/api/auth/reddit/callback";
    sandbox_ = std::make_unique<sandbox::Sandbox>(options);
    const Status started = sandbox_->start();
    ASSERT_TRUE(started.is_ok()) << started.message();
    auto service_env = env;
    // A client id given by the test wins, even an empty one; the three addresses below are
    // overwritten whatever the test passed.
    service_env.try_emplace("TIDORA_REDDIT_CLIENT_ID", options.client_id);
    service_env["TIDORA_REDDIT_REDIRECT_URI"] = options.redirect_uri;
    service_env["TIDORA_REDDIT_AUTH_BASE"] = sandbox_->base_url();
    service_env["TIDORA_REDDIT_API_BASE"] = sandbox_->base_url();
    service_ = std::make_unique<ServiceProcess>(dir_.path(), service_env);
    service_env_ = service_env;
    if (service_->start_on(port, &error)) return;
    sandbox_->stop();
    // Only a failure to listen moves on to the next port; any other start error ends the loop here
    // with its message.
    ASSERT_NE(error.find("Unable to listen"), std::string::npos) << error;
  }
  FAIL() << "no free port in the test range: " << error;
}

// The service goes first, while the sandbox it talks to is still up. The sandbox is null when a
// test never called start.
void RedditFixture::TearDown() {
  service_.reset();
  if (sandbox_) sandbox_->stop();
}

std::string RedditFixture::consent(const std::string& authorize_url, bool allow) {
  return click_consent(authorize_url, allow);
}

std::string click_consent(const std::string& authorize_url, bool allow, const std::string& user) {
  auto q = query_of(authorize_url);
  std::vector<std::pair<std::string, std::string>> form;
  for (const char* key : {"client_id", "response_type", "state", "redirect_uri", "duration", "scope"}) {
    form.emplace_back(key, q[key]);
  }
  form.emplace_back("answer", allow ? "allow" : "decline");
  if (!user.empty()) form.emplace_back("user", user);
  std::string base = authorize_url.substr(0, authorize_url.find("/api/v1/authorize"));
  auto a = http_call("POST", base + "/api/v1/authorize", net::form_body(form), "application/x-www-form-urlencoded");
  // A wrong status is recorded without stopping, since ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_EQ(a.status, 302) << a.text;
  return a.header("Location");
}

// Start, consent, callback, status: each step needs the one before. A failed ASSERT leaves only
// this function, and the calling test runs on.
void RedditFixture::sign_in(const std::string& user) {
  auto start = service_->post("/api/auth/reddit/start", "{}");
  ASSERT_EQ(start.status, 200) << start.text;
  std::string back = click_consent(start.body["url"].get<std::string>(), true, user);
  auto callback = http_call("GET", back);
  ASSERT_EQ(callback.status, 302) << callback.text;
  ASSERT_EQ(callback.header("Location"), service_->base() + "/api/auth/reddit/complete?result=connected");
  auto status = service_->get("/api/reddit/status");
  ASSERT_EQ(status.body["connected"], true) << status.text;
}

Answer RedditFixture::sandbox_get(const std::string& path) { return http_call("GET", sandbox_->base_url() + path); }

Answer RedditFixture::sandbox_post(const std::string& path, const nlohmann::json& body) {
  return http_call("POST", sandbox_->base_url() + path, body.dump(), "application/json");
}

nlohmann::json RedditFixture::sandbox_items() { return sandbox_get("/__sandbox/items").body; }

sandbox::Options RedditFixture::roomy() {
  sandbox::Options o;
  o.budget = 100000;
  return o;
}

nlohmann::json RedditFixture::sandbox_item(const std::function<bool(const nlohmann::json&)>& pred,
                                           const std::string& what) {
  for (const auto& item : sandbox_items()) {
    if (pred(item)) return item;
  }
  // Marks the test failed but still returns, so the caller goes on with a null JSON value.
  ADD_FAILURE() << "the sandbox has no " << what << " item";
  return {};
}

nlohmann::json RedditFixture::sandbox_item_named(const std::string& name) {
  return sandbox_item([&](const nlohmann::json& item) { return item["name"] == name; }, name);
}

void RedditFixture::restart_service() {
  // The port must stay the same because the redirect address in the saved environment names it. It
  // is read before the old process object is replaced.
  int port = service_->port();
  service_ = std::make_unique<ServiceProcess>(dir_.path(), service_env_);
  std::string error;
  ASSERT_TRUE(service_->start_on(port, &error)) << error;
}

int RedditFixture::count_requests(const std::string& path, int status) {
  int n = 0;
  for (const auto& r : sandbox_get("/__sandbox/requests").body) {
    // A negative status matches every answer; a log entry without a status counts as 0.
    if (r.value("path", "") == path && (status < 0 || r.value("status", 0) == status)) ++n;
  }
  return n;
}

}  // namespace tidora::service::testing

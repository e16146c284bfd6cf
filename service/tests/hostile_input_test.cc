// What any web page or local program can throw at the service: bytes that are not text, absurd
// addresses and methods, requests without the app's Origin, bodies without end, and connections
// that sit idle or trickle. The service answers each with an error and goes on serving.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "tests/raw_http.h"
#include "tests/service_fixture.h"

namespace tidora::service::testing {
namespace {

using namespace std::chrono_literals;

class HostileInputTest : public ServiceFixture {
 protected:
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(service_->port()) + "\r\n"; }
  // A JSON POST from the app's page with `body` as it stands.
  std::string app_post(const std::string& path, const std::string& body) const {
    return "POST " + path + " HTTP/1.1\r\n" + host() +
           "Origin: tidora://localhost\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // Sends `bytes` on a new connection and answers what came back.
  std::string exchange(const std::string& bytes) {
    RawConnection c(service_->port());
    EXPECT_TRUE(c.connected());
    c.send(bytes);
    return c.read_answer(5s);
  }
  // The app's own status request on a new connection, and what came back within `wait`.
  std::string ask_as_app(std::chrono::milliseconds wait) {
    RawConnection c(service_->port());
    c.send("GET /api/reddit/status HTTP/1.1\r\n" + host() + "Origin: tidora://localhost\r\n\r\n");
    return c.read_answer(wait);
  }
  void expect_serving(const std::string& after) {
    auto status = service_->get("/api/reddit/status");
    EXPECT_EQ(status.status, 200) << "after " << after << "\n" << service_->stderr_text();
  }
  long peak_memory_kb() {
    std::ifstream in("/proc/" + std::to_string(service_->pid()) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
  }
};

TEST_F(HostileInputTest, BrokenBytesAndAbsurdRequestsGetAnErrorNeverACrash) {
  const std::string origin = "Origin: tidora://localhost\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  std::vector<Case> cases = {
      {"image of a non-UTF-8 path", "GET /%ff HTTP/1.1\r\n" + host() + "\r\n", 404},
      {"non-UTF-8 api path", "GET /api/%ff HTTP/1.1\r\n" + host() + origin + "\r\n", 404},
      {"HEAD of a non-UTF-8 path", "HEAD /%fe HTTP/1.1\r\n" + host() + "\r\n", 404},
      {"raw non-UTF-8 byte", "GET /api/\xc3\x28 HTTP/1.1\r\n" + host() + origin + "\r\n", 404},
      {"overlong slash", "GET /api/%c0%af HTTP/1.1\r\n" + host() + origin + "\r\n", 404},
      {"surrogate in the path", "GET /api/%ed%a0%80 HTTP/1.1\r\n" + host() + origin + "\r\n", 404},
      {"non-UTF-8 query", "GET /api/archive?limit=%ff HTTP/1.1\r\n" + host() + origin + "\r\n", 400},
      {"non-UTF-8 query name", "GET /api/archive?%fe=1 HTTP/1.1\r\n" + host() + origin + "\r\n", 400},
      {"non-UTF-8 sign-in provider", "GET /api/auth/%ff/callback?state=%ff HTTP/1.1\r\n" + host() + "\r\n", 404},
      {"non-UTF-8 Origin", "GET /api/archive HTTP/1.1\r\n" + host() + "Origin: http://\xff\xfe\r\n\r\n", 403},
      {"non-UTF-8 Host", "GET /api/archive HTTP/1.1\r\nHost: \xff\r\n" + origin + "\r\n", 403},
      {"NUL in the path", "GET /api/%00 HTTP/1.1\r\n" + host() + origin + "\r\n", 404},
      {"newline in the path", "GET /api/x%0d%0aforged: 1 HTTP/1.1\r\n" + host() + origin + "\r\n", 400},
      {"long provider", app_post("/api/auth/" + std::string(4000, 'a') + "/start", "{}"), 414},
      {"unknown method", "BREW /api/archive HTTP/1.1\r\n" + host() + origin + "\r\n", 400},
      {"PUT", "PUT /api/archive HTTP/1.1\r\n" + host() + origin + "Content-Length: 3\r\n\r\nabc", 405},
      {"DELETE with a body", "DELETE /api/archive HTTP/1.1\r\n" + host() + origin + "Content-Length: 3\r\n\r\nabc",
       405},
      {"non-UTF-8 JSON body", app_post("/api/reddit/edit", "{\"thingId\":\"t1_a\",\"text\":\"\xff\xfe\"}"), 400},
      {"non-UTF-8 run body", app_post("/api/job-runs", "{\"job\":\"\xff\"}"), 400},
      {"deep JSON", app_post("/api/reddit/edit", std::string(100000, '[') + std::string(100000, ']')), 400},
      {"garbage request line", "\x01\x02\x03\xff\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    std::string answer = exchange(c.request);
    EXPECT_EQ(status_of(answer), c.status) << c.what << ":\n" << answer.substr(0, 300);
    if (status_of(answer) >= 400 && std::string(c.request, 0, 4) != "HEAD") {
      auto body = nlohmann::json::parse(body_of(answer), nullptr, false);
      EXPECT_TRUE(body.is_object() && body["error"].is_string()) << c.what << ": " << body_of(answer);
    }
    expect_serving(c.what);
  }
  // A request cannot write a line of its own into the log.
  EXPECT_EQ(service_->stdout_text().find("\nforged"), std::string::npos);
}

TEST_F(HostileInputTest, OnlyTheAppsOwnRequestsReachTheApi) {
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::string json = "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  std::vector<Case> cases = {
      // What an <img>, a link or a form of another site sends: no Origin, or its own.
      {"image GET", "GET /api/reddit/items HTTP/1.1\r\n" + host() + "\r\n", 403},
      {"status GET", "GET /api/reddit/status HTTP/1.1\r\n" + host() + "\r\n", 403},
      {"form post", "POST /api/reddit/delete HTTP/1.1\r\n" + host() + json, 403},
      {"foreign page", "GET /api/reddit/items HTTP/1.1\r\n" + host() + "Origin: https://evil.example\r\n\r\n", 403},
      {"foreign preflight", "OPTIONS /api/reddit/items HTTP/1.1\r\n" + host() + "Origin: https://evil.example\r\n\r\n",
       403},
      // The app's page, and the sign-in's return, which the browser reaches by navigation.
      {"desktop page", "GET /api/reddit/status HTTP/1.1\r\n" + host() + "Origin: tidora://localhost\r\n\r\n", 200},
      {"sign-in return", "GET /api/auth/reddit/complete?result=connected HTTP/1.1\r\n" + host() + "\r\n", 200},
  };
  for (const auto& c : cases) {
    std::string answer = exchange(c.request);
    EXPECT_EQ(status_of(answer), c.status) << c.what << ":\n" << answer.substr(0, 300);
  }
}

// A chunked body has no length to check in advance: it is counted as it arrives and refused once
// it passes the limit, without the service holding more than the limit.
TEST_F(HostileInputTest, AChunkedBodyOverTheLimitIsRefusedAsItArrives) {
  RawConnection c(service_->port());
  ASSERT_TRUE(
      c.send("POST /api/job-runs HTTP/1.1\r\n" + host() +
             "Origin: tidora://localhost\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk = "100000\r\n" + std::string(0x100000, ' ') + "\r\n";
  size_t sent_mb = 0;
  for (; sent_mb < 400 && !c.readable(0ms); ++sent_mb) {
    if (!c.send(chunk)) break;
  }
  std::string answer = c.read_answer(10s);
  EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 300);
  EXPECT_NE(body_of(answer).find("larger than the 64 MB"), std::string::npos) << answer.substr(0, 300);
  EXPECT_LT(sent_mb, 400u) << "the service read the whole body";
  EXPECT_LT(peak_memory_kb(), 250 * 1024) << "sent " << sent_mb << " MB";
  expect_serving("the chunked body");
}

TEST_F(HostileInputTest, IdleAndSlowConnectionsStarveNoOne) {
  // Twenty silent connections, twenty that trickle their headers, twenty idle after one answer.
  std::vector<std::unique_ptr<RawConnection>> silent, slow, idle;
  for (int i = 0; i < 20; ++i) {
    silent.push_back(std::make_unique<RawConnection>(service_->port()));
    slow.push_back(std::make_unique<RawConnection>(service_->port()));
    slow.back()->send("GET /api/reddit/status HTTP/1.1\r\n");
    idle.push_back(std::make_unique<RawConnection>(service_->port()));
    idle.back()->send("GET /api/reddit/status HTTP/1.1\r\n" + host() + "Origin: tidora://localhost\r\n\r\n");
    EXPECT_EQ(status_of(idle.back()->read_answer(5s)), 200);
  }
  for (int round = 0; round < 3; ++round) {
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(service_->get("/api/reddit/status").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << "round " << round;
    for (auto& s : slow) s->send("X");
    std::this_thread::sleep_for(1s);
  }
  // A connection that says nothing is let go within seconds.
  EXPECT_TRUE(silent.front()->closed_within(8s));
  EXPECT_TRUE(idle.front()->closed_within(8s));
}

TEST_F(HostileInputTest, OneClientCannotHoldMoreThanItsShareOfConnections) {
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 256; ++i) held.push_back(std::make_unique<RawConnection>(service_->port()));
  std::this_thread::sleep_for(300ms);
  std::string answer = ask_as_app(5s);
  EXPECT_EQ(status_of(answer), 503) << answer.substr(0, 300);
  EXPECT_NE(body_of(answer).find("too many connections"), std::string::npos) << answer;
  held.clear();
  std::this_thread::sleep_for(300ms);
  expect_serving("the connections closed");
}

// Any local program may connect from 127.0.0.2 and beyond: the loopback range is one caller, so
// spreading slow connections over it fills no more of the service than the cap allows, and the
// app's own request is answered at once instead of waiting for the slow ones to be dropped.
TEST_F(HostileInputTest, TheLoopbackRangeCountsAsOneCaller) {
  std::vector<std::unique_ptr<RawConnection>> slow, spread;
  for (int i = 0; i < 256; ++i) {
    slow.push_back(std::make_unique<RawConnection>(service_->port()));
    slow.back()->send("GET /api/reddit/status HTTP/1.1\r\n");
  }
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 64; ++i) {
    spread.push_back(std::make_unique<RawConnection>(service_->port(), "127.0.0.2"));
    ASSERT_TRUE(spread.back()->connected()) << "connection " << i << " from 127.0.0.2";
    spread.back()->send("GET /api/reddit/status HTTP/1.1\r\n");
  }
  // Each of these is refused at once; before, each took a worker and waited out its byte gap.
  for (auto& c : spread) {
    std::string answer = c->read_answer(3s);
    ASSERT_EQ(status_of(answer), 503) << answer.substr(0, 300);
  }
  std::string answer = ask_as_app(3s);
  EXPECT_EQ(status_of(answer), 503) << answer.substr(0, 300);
  EXPECT_NE(body_of(answer).find("programs on this computer"), std::string::npos) << answer;
  slow.clear();
  spread.clear();
  std::this_thread::sleep_for(300ms);
  expect_serving("the slow connections closed");
}

}  // namespace
}  // namespace tidora::service::testing

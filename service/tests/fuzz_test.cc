// Random and hostile requests against the real service for a fixed budget: broken bytes, odd
// methods and versions, headers of every shape, bodies cut short, too long or chunked wrongly, and
// valid requests bent a little. The service must answer or close every one, never crash, and keep
// answering its status within seconds throughout. Seeded, so a failure can be replayed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "tests/raw_http.h"
#include "tests/service_process.h"

namespace tidora::service::testing {
namespace {

using namespace std::chrono_literals;

// Eight sender threads, each with its own `Fuzzer`, draw on a shared budget of requests, while the
// main thread keeps asking for the status and checks that the process still runs. `sent` hands out
// the budget and `stop` ends the senders early once the process is gone. The senders are joined
// before the final checks, then the service is stopped and its log is searched for the kinds of
// answers given. Requests are built from lists of good and bad parts, with odds chosen so that
// many stay close to valid.
constexpr int kRequests = 8000;
constexpr int kSenders = 8;

// Makes requests from one random generator. The generator is not locked, so each thread needs its
// own object. With the same build, seed and port, the sequence of requests repeats; how the
// threads interleave does not.
class Fuzzer {
 public:
  Fuzzer(unsigned seed, int port) : rng_(seed), port_(port) {}

  // One request in ten is pure noise, one is a request line followed by noise, and eight are
  // structured requests from `bent`.
  std::string request() {
    switch (pick(10)) {
      case 0: return bytes(pick(400));
      case 1: return line() + bytes(pick(200));
      default: return bent();
    }
  }

 private:
  // Answers 0 to n - 1. Zero is handled apart because n - 1 would wrap around to the largest
  // `size_t`.
  size_t pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  // The list must not be empty, since `pick(0)` answers 0 and the lookup would read past the end.
  // The result refers into the list, which is why the lists are static.
  template <typename T>
  const T& one_of(const std::vector<T>& v) {
    return v[pick(v.size())];
  }

  // Any byte can occur, including NUL, CR and LF, so the noise can break lines by chance.
  std::string bytes(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>(pick(256));
    return out;
  }
  std::string odd_text() {
    // Mixes escapes that decode to invalid UTF-8, escapes that are incomplete, raw broken bytes,
    // separators in odd places and valid multi-byte text.
    static const std::vector<std::string> kOdd = {
        "%ff", "%fe%ff", "%c0%af", "%ed%a0%80", "%00",  "%0d%0a",           "\xff", "\xc3\x28", "%", "%%",
        "%zz", "..",     "//",     "?",         "&&==", "\xf4\x90\x80\x80", "é",    "日本"};
    return one_of(kOdd);
  }
  std::string path() {
    static const std::vector<std::string> kPaths = {"/api/archive",
                                                    "/api/job-logs",
                                                    "/api/job-runs",
                                                    "/api/reddit/status",
                                                    "/api/reddit/items",
                                                    "/api/reddit/edit",
                                                    "/api/reddit/delete",
                                                    "/api/reddit/config",
                                                    "/api/auth/reddit/start",
                                                    "/api/auth/reddit/callback",
                                                    "/api/auth/reddit/complete",
                                                    "/api/auth/discord/start",
                                                    "/api/local-browser/status",
                                                    "/api/ledger/runs",
                                                    "/api/ledger/unfinished",
                                                    "/api/ledger/runs/1/items",
                                                    "/api/archive/export",
                                                    "/api/presets",
                                                    "/",
                                                    "/api/",
                                                    "/x"};
    // A copy, so the changes below do not pile up in the static list.
    std::string p = one_of(kPaths);
    switch (pick(6)) {
      case 0: p += odd_text(); break;
      // The position is from 1 to the path's length, so the leading slash stays in front; for "/"
      // the text lands at the end.
      case 1: p.insert(pick(p.size()) + 1 > p.size() ? p.size() : pick(p.size()) + 1, odd_text()); break;
      case 2: p += std::string(pick(3000), 'a'); break;
      default: break;
    }
    // The limits cover a negative number, one too large for 32 bits and one that is not text; the
    // empty entry leaves the path without a query.
    static const std::vector<std::string> kQueries = {"",
                                                      "?limit=5",
                                                      "?limit=-1",
                                                      "?limit=99999999999999",
                                                      "?limit=%ff",
                                                      "?cursor=abc",
                                                      "?cursor=1&q=a",
                                                      "?q=%22%2a",
                                                      "?state=x&code=y",
                                                      "?result=error&message=%ff",
                                                      "?type=all&limit=1&pages=1",
                                                      "?format=csv",
                                                      "?which=open&from=0&limit=2",
                                                      "?q=" + std::string(600, 'q')};
    return p + one_of(kQueries);
  }
  std::string line() {
    // The empty method and version leave their separating spaces behind, giving a line that starts
    // or ends with a space.
    static const std::vector<std::string> kMethods = {"GET", "POST",    "HEAD",  "OPTIONS", "PUT",  "DELETE", "PATCH",
                                                      "PRI", "CONNECT", "TRACE", "get",     "BREW", ""};
    static const std::vector<std::string> kVersions = {"HTTP/1.1", "HTTP/1.0", "HTTP/2",
                                                       "HTTP/9.9", "",         "HTTP/1.1 extra"};
    return one_of(kMethods) + " " + path() + " " + one_of(kVersions) + "\r\n";
  }
  // Takes the size of the body before any chunking and reports through `chunked` how the caller
  // must encode it. The blank line that ends the headers is left to the caller.
  std::string headers(size_t body_size, bool* chunked) {
    std::string h;
    if (pick(10) != 0)
      h += "Host: " + std::string(pick(8) == 0 ? "evil.example" : "127.0.0.1") + ":" + std::to_string(port_) + "\r\n";
    // Allowed, foreign, empty and broken origins are mixed, and one request in five has none, so
    // both sides of the origin check are reached.
    static const std::vector<std::string> kOrigins = {
        "tidora://localhost",     "http://127.0.0.1:5173", "https://evil.example", "null", "",
        "tidora://localhost\xff", "http://\xff\xfe"};
    if (pick(5) != 0) h += "Origin: " + one_of(kOrigins) + "\r\n";
    static const std::vector<std::string> kTypes = {"application/json", "application/json; charset=utf-8", "text/plain",
                                                    "multipart/form-data; boundary=x", "\xff"};
    if (pick(4) != 0) h += "Content-Type: " + one_of(kTypes) + "\r\n";
    *chunked = pick(6) == 0;
    // A chunked request gets no Content-Length. Of the others, one in eight gets neither header,
    // leaving the body unannounced.
    if (*chunked) {
      h += "Transfer-Encoding: chunked\r\n";
    } else if (pick(8) != 0) {
      // Three of the eight entries are zero, so the length is often right. Otherwise it is off: a
      // body of 2 bytes with -5 announces -3, and 1000000 promises bytes that never come.
      static const std::vector<long long> kSkew = {0, 0, 0, 1, -1, 100, 1000000, -5};
      long long length = static_cast<long long>(body_size) + one_of(kSkew);
      h += "Content-Length: " + (pick(20) == 0 ? std::string("abc") : std::to_string(length)) + "\r\n";
    }
    // Adds none to three extra headers, possibly the same one twice.
    for (size_t i = pick(4); i > 0; --i) {
      switch (pick(5)) {
        case 0: h += "X-" + bytes(pick(20)) + ": " + bytes(pick(50)) + "\r\n"; break;
        case 1: h += "Expect: 100-continue\r\n"; break;
        case 2: h += "Connection: " + std::string(pick(2) ? "close" : "keep-alive") + "\r\n"; break;
        // The range can run backwards, such as 99-4.
        case 3: h += "Range: bytes=" + std::to_string(pick(100)) + "-" + std::to_string(pick(5)) + "\r\n"; break;
        default: h += "Accept-Encoding: gzip, br\r\n"; break;
      }
    }
    if (pick(30) == 0) h += "X-Long: " + std::string(9000, 'h') + "\r\n";
    return h;
  }
  std::string body() {
    // Besides well-formed JSON of the wrong shape, there are an unclosed list, a number beyond a
    // double, a lone surrogate, deep nesting and a very long name.
    static const std::vector<std::string> kBodies = {
        "{}",
        "[]",
        "null",
        "\"x\"",
        "{\"thingId\":\"t1_abc\",\"text\":\"x\"}",
        "{\"thingId\":5}",
        "{\"items\":[",
        "{\"job\":{\"id\":\"\xff\"}}",
        "{\"archiveRecords\":[],\"items\":[],\"job\":{},\"logs\":[],\"mutatedItems\":[],\"summary\":{}}",
        "{\"a\":1e999999}",
        "{\"a\":\"\\ud800\"}",
        std::string(2000, '['),
        "{\"name\":\"" + std::string(5000, 'n') + "\"}"};
    std::string b = one_of(kBodies);
    // One body in three has a byte overwritten, which can break JSON or UTF-8 anywhere.
    if (pick(3) == 0 && !b.empty()) b[pick(b.size())] = static_cast<char>(pick(256));
    return b;
  }
  // Splits the body into pieces of 1 to 40 bytes. An empty body skips the loop and yields at most
  // the closing chunk.
  std::string chunked(const std::string& b) {
    std::string out;
    size_t at = 0;
    while (at < b.size()) {
      size_t n = std::min(b.size() - at, pick(40) + 1);
      char size[32];
      // Chunk sizes are hexadecimal. One in ten claims 7 bytes too many: a piece of 10 is
      // announced as 11, which is 17, so the reader takes the line break and what follows as data.
      std::snprintf(size, sizeof size, "%zx", pick(10) == 0 ? n + 7 : n);
      out += std::string(size) + (pick(15) == 0 ? ";ext=1" : "") + "\r\n" + b.substr(at, n) + "\r\n";
      at += n;
    }
    // One body in five never gets its closing chunk, and some of the others end in a size that is
    // not hexadecimal.
    if (pick(5) != 0) out += pick(10) == 0 ? "zz\r\n\r\n" : "0\r\n\r\n";
    return out;
  }
  std::string bent() {
    std::string b = pick(3) == 0 ? "" : body();
    bool chunk = false;
    // Must run before the request is put together, because it decides whether the body is sent
    // plain or chunked.
    std::string h = headers(b.size(), &chunk);
    std::string req = line() + h + "\r\n" + (chunk ? chunked(b) : b);
    // The new length can be anything from zero to the full size, so the cut may fall in the line,
    // the headers or the body.
    if (pick(6) == 0) req.resize(pick(req.size() + 1));  // cut short anywhere
    return req;
  }

  std::mt19937 rng_;
  int port_;
};

// With WNOHANG, `waitpid` answers 0 only while the child still runs. Once it has ended, the first
// call collects it and later calls answer -1, so both read as not alive.
bool alive(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

TEST(FuzzTest, RandomAndHostileRequestsNeverCrashOrHangTheService) {
  TempDir dir;
  ServiceProcess service(dir.path(), {{"TIDORA_REDDIT_SANDBOX", "1"}});
  std::string error;
  ASSERT_TRUE(service.start(&error)) << error;
  const unsigned seed = 20261218;
  std::atomic<int> sent{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < kSenders; ++t) {
    // `t` is copied because the loop goes on changing it. The rest is captured by reference, which
    // holds because the threads are joined before these locals go away.
    senders.emplace_back([&, t] {
      Fuzzer fuzz(seed + static_cast<unsigned>(t), service.port());
      // `fetch_add` gives each request its own number, so exactly the numbers 0 to 7999 are used,
      // though the counter ends a little higher. A failed connection still uses up its number.
      while (!stop && sent.fetch_add(1) < kRequests) {
        RawConnection c(service.port());
        if (!c.connected()) continue;
        c.send(fuzz.request());
        c.finish_sending();
        // The answer is not judged here, since a garbled request may get any error or none.
        c.read_answer(3s);
      }
    });
  }
  // The status is answered within seconds the whole time; the process never ends.
  int checks = 0;
  // Only EXPECT is used in this loop: an ASSERT would return while threads are still joinable, and
  // destroying them would end the test program.
  while (sent < kRequests) {
    auto began = std::chrono::steady_clock::now();
    auto status = service.get("/api/reddit/status");
    auto took = std::chrono::steady_clock::now() - began;
    // Checked before the answer is judged, so a dead process ends the loop and the senders instead
    // of failing every later poll.
    if (!alive(service.pid())) {
      stop = true;
      break;
    }
    EXPECT_EQ(status.status, 200) << "after about " << sent << " requests";
    EXPECT_LT(took, 3s) << "after about " << sent << " requests";
    ++checks;
    std::this_thread::sleep_for(200ms);
  }
  for (auto& s : senders) s.join();
  ASSERT_TRUE(alive(service.pid())) << "the service ended (seed " << seed << ")\n"
                                    << service.stderr_text().substr(0, 2000);
  EXPECT_EQ(service.get("/api/reddit/status").status, 200);
  // Guards against a budget spent before the first poll, which would leave the responsiveness
  // checks unused.
  EXPECT_GT(checks, 0);
  EXPECT_EQ(service.stop(SIGTERM), 0) << service.stderr_text().substr(0, 2000);
  // The budget reached the handlers, not only the parser: answers of many kinds were logged.
  std::string log = service.stdout_text();
  // The space and the newline tie each number to the end of a log line, so the same digits inside
  // a path do not count.
  for (const char* status : {" 200\n", " 400\n", " 403\n", " 404\n", " 415\n"}) {
    EXPECT_NE(log.find(status), std::string::npos) << status;
  }
}

}  // namespace
}  // namespace tidora::service::testing

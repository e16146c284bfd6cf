/*
 * Runs the service binary as a child process and sends it requests over loopback HTTP. start()
 * tries port after port through start_on(), which has spawn() fork the child and then polls its
 * log files for the listening line, or for its exit. pid_ above zero means a child that stop() or
 * the destructor must still reap, and requests go to port_, which spawn() sets. get() and post()
 * add default headers and end in request(), whose result answer_of() turns into an Answer.
 */
#include "tests/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "net/http_client.h"

#ifndef TIDORA_API_BINARY
#error "TIDORA_API_BINARY must name the built tidora-api"
#endif

extern char** environ;

namespace tidora::service::testing {
namespace fs = std::filesystem;

// A file that is missing or empty reads as an empty string, which lets start_on() poll a log the
// child has not created yet.
std::string read_text_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "tidora-service-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  path_ = mkdtemp(buf.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string Answer::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return {};
}

// The first '=' splits a pair, a repeated name keeps its last value and empty pairs are skipped:
// "?a=1&b&&a=2" gives a = "2" and b = "".
std::map<std::string, std::string> query_of(const std::string& url) {
  std::map<std::string, std::string> out;
  auto q = url.find('?');
  if (q == std::string::npos) return out;
  std::string rest = url.substr(q + 1);
  size_t pos = 0;
  while (pos <= rest.size()) {
    auto amp = rest.find('&', pos);
    std::string pair = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = pair.find('=');
    if (!pair.empty())
      out[net::form_decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : net::form_decode(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return out;
}

Answer answer_of(const httplib::Result& res) {
  Answer a;
  // httplib's result is empty when no response came, so status stays 0 and res must not be read.
  if (!res) return a;
  a.status = res->status;
  a.text = res->body;
  for (const auto& [k, v] : res->headers) a.headers.emplace(k, v);
  a.body = nlohmann::json::parse(res->body, nullptr, false);
  return a;
}

ServiceProcess::ServiceProcess(std::string dir, std::map<std::string, std::string> env)
    : dir_(std::move(dir)), env_(std::move(env)) {}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) stop(SIGTERM);
}

// True means only that the fork worked: a failed chdir or exec shows later as the child's exit
// with 126 or 127, which start_on() picks up.
bool ServiceProcess::spawn(int port) {
  port_ = port;
  std::string out = dir_ + "/stdout.log", err = dir_ + "/stderr.log";
  // A previous run's output must not be taken for this one's.
  unlink(out.c_str());
  unlink(err.c_str());
  // The child's environment is made before the fork: between fork and exec a child of a process
  // with threads may only make async-signal-safe calls, and setenv allocates (under ASan a child
  // then waited for ever on the allocator's lock that another thread held at the fork).
  std::map<std::string, std::string> overrides = env_;
  overrides["TIDORA_API_PORT"] = std::to_string(port);
  overrides.try_emplace("TIDORA_SECRET_STORE", "memory");
  overrides.try_emplace("TIDORA_OPEN_BROWSER", "none");
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (!overrides.count(text.substr(0, text.find('=')))) entries.push_back(std::move(text));
  }
  for (const auto& [k, v] : overrides) entries.push_back(k + "=" + v);
  std::vector<char*> envp;
  // These pointers reach into entries, so it must not grow or change until execve has run.
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>("tidora-node"), const_cast<char*>(TIDORA_SERVICE_ENTRY), nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    // _exit, not exit: the child must not run the parent's exit handlers or flush its copied stdio
    // buffers.
    if (chdir(dir_.c_str()) != 0) _exit(126);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    execve(TIDORA_API_BINARY, argv, envp.data());
    _exit(127);
  }
  return pid_ > 0;
}

bool ServiceProcess::start_on(int port, std::string* error) {
  if (!spawn(port)) {
    *error = "fork failed";
    return false;
  }
  // A bound for a service that never comes up, not a guess at how long it takes: on a loaded
  // machine a start can take seconds, and CTest's own timeout is far longer.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG answers 0 while the child runs. Once it is reaped here, pid_ is cleared so that
    // stop() cannot signal a process that got the same number.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *error = "tidora-api exited: " + stderr_text();
      return false;
    }
    if (stdout_text().find("Tidora API listening on") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  *error = "tidora-api did not start in time: " + stderr_text();
  // The child may still be running: pid_ stays set, so stop() or the destructor can end it.
  return false;
}

bool ServiceProcess::start(std::string* error) {
  const char* base_env = std::getenv("TIDORA_TEST_PORT_BASE");
  int base = base_env ? std::atoi(base_env) : 18200;
  // Spread parallel test processes over the range so they rarely collide.
  int offset = static_cast<int>(getpid() % 100);
  // Each port is tried at most once, wrapping at the end: with base 18200 and process id 4242 the
  // order is 18242 to 18299, then 18200 to 18241.
  for (int i = 0; i < 100; ++i) {
    int port = base + (offset + i) % 100;
    if (start_on(port, error)) return true;
    // Only a taken port leads to another try; any other failure is returned at once with its
    // reason.
    if (error->find("Unable to listen") == std::string::npos) return false;
  }
  return false;
}

// Answers -1 when nothing runs. The wait has no time limit, so a child that ignores sig blocks
// here. An end by signal 11 answers 139.
int ServiceProcess::stop(int sig) {
  if (pid_ <= 0) return -1;
  kill(pid_, sig);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string ServiceProcess::stdout_text() const { return read_text_file(dir_ + "/stdout.log"); }
std::string ServiceProcess::stderr_text() const { return read_text_file(dir_ + "/stderr.log"); }

Answer ServiceProcess::request(const std::string& method, const std::string& path, const std::string& body,
                               const std::map<std::string, std::string>& headers) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(120, 0);
  httplib::Headers h;
  std::string content_type;
  for (const auto& [k, v] : headers) {
    // httplib's Post takes the content type as an argument of its own. GET and OPTIONS send
    // neither it nor the body.
    if (strcasecmp(k.c_str(), "Content-Type") == 0) {
      content_type = v;
    } else {
      h.emplace(k, v);
    }
  }
  httplib::Result res = method == "GET"       ? client.Get(path, h)
                        : method == "OPTIONS" ? client.Options(path, h)
                                              : client.Post(path, h, body, content_type);
  return answer_of(res);
}

Answer ServiceProcess::get(const std::string& path, const std::map<std::string, std::string>& extra) const {
  std::map<std::string, std::string> h = {{"Origin", kAppOrigin}};
  // Names are matched by exact spelling: "Origin" in extra replaces the default, while "origin"
  // would be sent as a second header.
  for (const auto& [k, v] : extra) h[k] = v;
  return request("GET", path, "", h);
}

Answer ServiceProcess::post(const std::string& path, const std::string& body,
                            const std::map<std::string, std::string>& extra) const {
  std::map<std::string, std::string> h = {{"Content-Type", "application/json"}, {"Origin", kAppOrigin}};
  for (const auto& [k, v] : extra) h[k] = v;
  return request("POST", path, body, h);
}

}  // namespace tidora::service::testing

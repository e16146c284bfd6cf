// ServiceProcess: the built tidora-api started as a real child process in a temporary process
// directory, for tests that talk to it over loopback HTTP. Ports come from TIDORA_TEST_PORT_BASE
// (default 18200) upwards; a port in use is skipped. Stopped with SIGTERM when destroyed.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
class Result;
}

namespace tidora::service::testing {

// The desktop UI's origin, which the service allows by default.
inline constexpr const char* kAppOrigin = "tidora://localhost";

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Answer {
  int status = 0;  // 0 when the request could not be made
  nlohmann::json body;
  std::string text;
  std::multimap<std::string, std::string> headers;
  std::string header(const std::string& name) const;
};

// The answer of an HTTP client call: status, text, headers and the text parsed as JSON (a
// discarded value when it is not JSON); status 0 when no answer came.
Answer answer_of(const httplib::Result& res);

class ServiceProcess {
 public:
  // `dir` is the process directory (kept by the caller so a restart finds the same history).
  ServiceProcess(std::string dir, std::map<std::string, std::string> env = {});
  ~ServiceProcess();

  // Starts the service and waits until it answers; false with the reason and its output.
  bool start(std::string* error);
  // Starts on exactly `port`; fails with "Unable to listen" when it is taken. Nothing holds the
  // port for the caller, so a port freed a moment ago may already belong to a parallel test.
  bool start_on(int port, std::string* error);
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  pid_t pid() const { return pid_; }

  // Sends `sig` and waits for the process; answers its exit status (or 128 + signal).
  int stop(int sig);
  std::string stdout_text() const;
  std::string stderr_text() const;

  // Requests with the headers the app's page sends (Host, the desktop Origin, JSON content type),
  // plus `extra`; `request` sends exactly the headers given.
  Answer get(const std::string& path, const std::map<std::string, std::string>& extra = {}) const;
  Answer post(const std::string& path, const std::string& body,
              const std::map<std::string, std::string>& extra = {}) const;
  Answer post_json(const std::string& path, const nlohmann::json& body) const { return post(path, body.dump()); }
  Answer request(const std::string& method, const std::string& path, const std::string& body,
                 const std::map<std::string, std::string>& headers) const;

 private:
  bool spawn(int port);
  std::string dir_;
  std::map<std::string, std::string> env_;
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string read_text_file(const std::string& path);
// The query members of an address, decoded.
std::map<std::string, std::string> query_of(const std::string& url);

}  // namespace tidora::service::testing

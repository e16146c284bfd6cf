// ConnectionServer: the HTTP library's server with the service's own connection handling. The
// library parses requests and routes them; this class owns each accepted connection: TCP_NODELAY,
// a cap on the connections one client address may hold open (past it the connection is answered
// 503 with a JSON `error` and closed), the keep-alive wait, the stream limits, one send per answer,
// and the last guard: whatever escapes the library's own handling becomes a 500 with an `error`
// text and a log line, and only that connection ends.
//
// Settings chosen for a service on 127.0.0.1 that one person's app uses:
// - idle keep-alive 5 s and read gap 5 s: a local client that has something to send sends it at
//   once; a slow or silent one gives its worker back within seconds;
// - 20 s for a whole request and 64 MB per body (counted as the bytes arrive, chunked or not);
// - 256 connections per caller, the whole loopback range (127.0.0.0/8, ::1) counting as one:
//   every caller of this service is a program on this machine, so the cap is a ceiling on all of
//   them together (a program that spreads its connections over 127.0.0.2, 127.0.0.3 … gains
//   nothing), far above the app's use (a browser opens at most six per
//   host) and above the 200-client load the benchmarks drive, and a runaway caller is told so at
//   once instead of queueing behind itself;
// - a worker per open connection (ElasticPool, up to 320), so no open connection waits for another.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "http/connection_stream.h"

namespace tidora::service::http {

struct ConnectionLimits {
  StreamLimits stream;
  std::chrono::milliseconds keep_alive_idle{5000};
  size_t requests_per_connection = 1000;
  size_t connections_per_client = 256;
  size_t max_workers = 320;
};

class ConnectionServer : public httplib::Server {
 public:
  explicit ConnectionServer(ConnectionLimits limits);

  const ConnectionLimits& limits() const { return limits_; }
  // After binding: a listen queue long enough for many clients connecting at once (the library
  // listens with a queue of 5, and connections past it stall for a second or more).
  void widen_listen_queue();

 private:
  bool process_and_close_socket(socket_t sock) override;
  void serve_connection(int sock);
  bool admit(const std::string& client);
  void release(const std::string& client);

  ConnectionLimits limits_;
  std::mutex clients_mu_;
  std::map<std::string, size_t> open_by_client_;
};

// The key a connection counts against: "loopback" for any address in 127.0.0.0/8, ::1 or their
// IPv4-mapped form, the address itself otherwise.
std::string caller_of(const std::string& address);

// The answer written when a request could not be handled at all: a 500 with a JSON `error`.
std::string internal_error_answer();

}  // namespace tidora::service::http

// ApiServer: the service's HTTP front on 127.0.0.1. It owns the server (ConnectionServer: the
// connection limits) and runs, in this order: the input checks and the origin policy as a
// pre-routing hook (refusals and preflights never reach a handler), body reading under a size
// limit, JSON parsing of POST bodies, the route's handler, and the error hook that gives every
// failure (unknown path, oversized body) a JSON `error`. Every hook and handler runs inside one
// guard that turns an exception into a 500 with an `error` and a log line. Handlers run on the
// server's worker threads and may block (the Reddit pacer holds them).
#pragma once

#include <memory>
#include <vector>

#include "core/status.h"
#include "http/origin_policy.h"
#include "http/reply.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace tidora::service::http {

class ApiServer {
 public:
  ApiServer(OriginPolicy policy, size_t max_body_bytes, std::vector<Route> routes);
  ~ApiServer();

  // Binds 127.0.0.1:`port`; fails with the system's reason (e.g. the port is in use).
  Status bind(int port);
  // Serves until stop(); returns when the server has stopped.
  void serve();
  // Stops serving; safe from another thread.
  void stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  OriginPolicy policy_;
  size_t max_body_;
};

}  // namespace tidora::service::http

/*
 * Runs each accepted connection from its first byte to its close on a worker of the pool. A
 * connection is first counted against its caller, then serves requests in a loop: wait, let the
 * library process one into the stream's buffer, flush the answer, and decide whether the
 * connection can go on. The counts are shared by the workers and guarded by `clients_mu_`; what
 * else a connection needs lives on its worker's stack.
 */
#include "http/connection_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "http/elastic_pool.h"

namespace tidora::service::http {
namespace {

// Builds the answer by hand for failures outside the library's own response path. It announces
// `Connection: close`, so whoever writes it must also end the connection.
std::string raw_answer(int status, const std::string& reason, const std::string& json_body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\n"
         "X-Content-Type-Options: nosniff\r\nConnection: close\r\nContent-Length: " +
         std::to_string(json_body.size()) + "\r\n\r\n" + json_body;
}

}  // namespace

std::string caller_of(const std::string& address) {
  // Every program on this machine can pick any source address in 127.0.0.0/8 (and ::1), so an
  // address there says nothing about who is calling: the whole range is one caller.
  if (address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0) {
    return "loopback";
  }
  return address;
}

std::string internal_error_answer() {
  return raw_answer(500, "Internal Server Error",
                    R"({"error":"Tidora could not handle this request; see the service log."})");
}

ConnectionServer::ConnectionServer(ConnectionLimits limits) : limits_(limits) {
  size_t workers = limits_.max_workers;
  new_task_queue = [workers] { return new ElasticPool(4, workers); };
  set_tcp_nodelay(true);
  // Only for the Keep-Alive header the library writes; the connection loop below keeps them.
  set_keep_alive_max_count(limits_.requests_per_connection);
  // The cast drops fractions of a second: 5000 ms gives 5, 1500 ms would give 1.
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.keep_alive_idle).count());
}

void ConnectionServer::widen_listen_queue() {
  // Read once, so the check and the call see the same socket. Calling listen again on a listening
  // socket only changes its queue length; before binding this does nothing.
  socket_t sock = svr_sock_;
  if (sock != INVALID_SOCKET) ::listen(sock, 1024);
}

bool ConnectionServer::admit(const std::string& client) {
  std::lock_guard lock(clients_mu_);
  // A caller not seen before starts at 0. With a cap of 256, the 256th connection finds 255 and is
  // admitted; the next finds 256 and is refused uncounted.
  size_t& open = open_by_client_[client];
  if (open >= limits_.connections_per_client) return false;
  ++open;
  return true;
}

void ConnectionServer::release(const std::string& client) {
  std::lock_guard lock(clients_mu_);
  auto it = open_by_client_.find(client);
  // Erasing at zero keeps the map down to callers with open connections. Call this once per
  // successful `admit`, or the count drifts.
  if (it != open_by_client_.end() && --it->second == 0) open_by_client_.erase(it);
}

// The socket is closed here on every path, after `serve_connection` has let go of its stream and
// its count. The catch keeps an exception from reaching the worker thread.
bool ConnectionServer::process_and_close_socket(socket_t sock) {
  try {
    serve_connection(sock);
  } catch (...) {
    std::fprintf(stderr, "tidora-api: a connection ended on an error\n");
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

void ConnectionServer::serve_connection(int sock) {
  int yes = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  ConnectionStream stream(sock, limits_.stream);
  std::string client;
  int port = 0;
  stream.get_remote_ip_and_port(client, port);
  std::string caller = caller_of(client);
  if (!admit(caller)) {
    std::fprintf(stdout, "refused a connection from %s: %zu already open\n", client.c_str(),
                 limits_.connections_per_client);
    std::fflush(stdout);
    std::string body = "{\"error\":\"Tidora has too many connections open from programs on this computer (" +
                       std::to_string(limits_.connections_per_client) + "); close some and try again.\"}";
    std::string answer = raw_answer(503, "Service Unavailable", body);
    stream.write(answer.data(), answer.size());
    stream.flush();
    stream.drain(std::chrono::milliseconds(500));
    return;
  }
  // Gives the slot back on every return and on an exception. It is set up only after `admit`
  // succeeded, so a refused connection releases nothing, and after `caller`, which it refers to
  // and must not outlive.
  struct Release {
    ConnectionServer* self;
    const std::string& caller;
    ~Release() { self->release(caller); }
  } release{this, caller};

  // The library invalidates its listening socket on stop, which ends idle waits early.
  auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
  for (size_t n = 0; n < limits_.requests_per_connection; ++n) {
    if (!stream.wait_for_request(limits_.keep_alive_idle, stopping)) return;
    stream.begin_request();
    // On the last allowed request (n = 999 of 1000) the library is told to announce the close in
    // its answer.
    bool last = n + 1 == limits_.requests_per_connection;
    bool closed = false;
    bool ok = false;
    try {
      ok = process_request(stream, last, closed, nullptr);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tidora-api: a request failed outside its handler: %s\n", e.what());
      // Drops the buffered part of a half-written answer, so that the 500 does not follow it. The
      // flush below sends the replacement.
      stream.discard_output();
      std::string answer = internal_error_answer();
      stream.write(answer.data(), answer.size());
      closed = true;
    } catch (...) {
      std::fprintf(stderr, "tidora-api: a request failed outside its handler\n");
      stream.discard_output();
      std::string answer = internal_error_answer();
      stream.write(answer.data(), answer.size());
      closed = true;
    }
    // After a request that could not be read, where the next one would start is not known.
    if (stream.pending_status() == 400) closed = true;
    bool sent = stream.flush();
    // The refusal has just been flushed; the unread rest of the body makes the connection unusable
    // for another request.
    if (stream.over_limit()) {
      stream.drain(std::chrono::milliseconds(1000));
      return;
    }
    if (!ok || closed || !sent || stream.failed()) return;
  }
}

}  // namespace tidora::service::http

// ConnectionStream: one accepted connection as the HTTP library's Stream, with the service's own
// limits. Reads are buffered and held to a gap timeout between bytes and a deadline for the whole
// request, and one request may bring at most a byte budget (headers and body as they arrive,
// chunked or not), so a slow or endless sender costs a few seconds and bounded memory. Writes are
// collected and sent at once when the answer is complete (one send per answer, which with
// TCP_NODELAY leaves no delayed-ACK wait between headers and body); only a streamed answer larger
// than 256 KB leaves in pieces as it grows. One thread uses a stream.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace tidora::service::http {

struct StreamLimits {
  std::chrono::milliseconds read_gap{5000};       // longest wait for the next bytes of a request
  std::chrono::milliseconds request_time{20000};  // longest time from a request's first byte to its last
  std::chrono::milliseconds write_gap{5000};      // longest wait for the client to take the answer
  size_t request_bytes = 0;                       // the most one request may bring; 0 for no limit
};

class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, StreamLimits limits);
  ~ConnectionStream() override;

  // Waits up to `idle` for the next request's first byte, giving up early once `stopping` says so.
  bool wait_for_request(std::chrono::milliseconds idle, const std::function<bool()>& stopping);
  // Starts the limits of a new request.
  void begin_request();
  // Sends what was written since the last flush; false when the client did not take it in time.
  bool flush();
  // Forgets what was written since the last flush (an answer replaced by an error).
  void discard_output() { out_.clear(); }
  // After a refused body: stops sending and reads (and drops) what the client still sends for a
  // moment, so that it sees the answer instead of a reset connection.
  void drain(std::chrono::milliseconds at_most);

  // The status of the answer written since the last flush, or 0.
  int pending_status() const;
  bool over_limit() const { return over_limit_; }
  bool failed() const { return failed_; }

  // The stream whose request the calling thread is serving, or null.
  static ConnectionStream* current();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  bool fill(std::chrono::steady_clock::time_point until);
  int sock_;
  StreamLimits limits_;
  std::string in_;
  size_t in_pos_ = 0;
  std::string out_;
  size_t request_read_ = 0;
  std::chrono::steady_clock::time_point request_deadline_{};
  bool over_limit_ = false;
  bool failed_ = false;
  ConnectionStream* previous_ = nullptr;
};

}  // namespace tidora::service::http

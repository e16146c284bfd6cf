// RawConnection: a plain TCP connection to the service for tests that must send bytes no HTTP
// client would (broken encodings, slow or endless requests) and see exactly what comes back.
#pragma once

#include <chrono>
#include <string>

namespace tidora::service::testing {

class RawConnection {
 public:
  explicit RawConnection(int port);
  // From `source` (an address of the loopback range, e.g. "127.0.0.2") rather than 127.0.0.1.
  RawConnection(int port, const char* source);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends all of `bytes`; false once the service has closed or reset the connection.
  bool send(const std::string& bytes);
  // Says that nothing more will be sent (the service then sees the request end where it stands).
  void finish_sending();
  // True when the service has sent something (or closed) within `wait`.
  bool readable(std::chrono::milliseconds wait) const;
  // Reads until the service closes the connection, `wait` passes, or one whole answer (headers and
  // a Content-Length body) has arrived.
  std::string read_answer(std::chrono::milliseconds wait);
  // True when the service closes the connection within `wait`.
  bool closed_within(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
};

// The status of an HTTP answer's first line, or 0.
int status_of(const std::string& answer);
// The body of an HTTP answer.
std::string body_of(const std::string& answer);

}  // namespace tidora::service::testing

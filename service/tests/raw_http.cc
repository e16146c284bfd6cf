/*
 * Opens one loopback TCP connection per object and moves raw bytes over it, so a test decides what
 * is sent and when. A failed bind or connect leaves the descriptor at -1, so check for that before
 * sending or reading. Both waiting readers take bytes off the same stream: what one consumes, the
 * other no longer sees.
 */
#include "tests/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdlib>

namespace tidora::service::testing {

RawConnection::RawConnection(int port) : RawConnection(port, nullptr) {}

RawConnection::RawConnection(int port, const char* source) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (source != nullptr) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    // The port in `from` stays 0, so the kernel picks a free one and only the address is fixed.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a write to a
    // closed peer return an error, where SIGPIPE would end the test process.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void RawConnection::finish_sending() { ::shutdown(fd_, SHUT_WR); }

bool RawConnection::readable(std::chrono::milliseconds wait) const {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

std::string RawConnection::read_answer(std::chrono::milliseconds wait) {
  std::string out;
  auto until = std::chrono::steady_clock::now() + wait;
  char buf[65536];
  for (;;) {
    auto head_end = out.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      std::string head = out.substr(0, head_end);
      size_t at = 0;
      size_t length = 0;
      bool has_length = false;
      // The search begins at the first line break, which skips the status line and matches the
      // name only where a header line starts.
      while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(head.c_str() + at, "Content-Length:", 15) == 0) {
          length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
          has_length = true;
        }
      }
      // With the blank line at 40 and a length of 5, the answer is whole at 49 bytes. Without a
      // Content-Length, reading goes on to the close or the deadline.
      if (has_length && out.size() >= head_end + 4 + length) return out;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readable(left)) return out;
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

bool RawConnection::closed_within(std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readable(left)) return false;
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // Bytes still pending are discarded on the way; a reset counts as closed too.
    if (n <= 0) return true;
  }
}

int status_of(const std::string& answer) {
  // In "HTTP/1.1 200" the code starts at index 9, and 12 characters just hold it.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

std::string body_of(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

}  // namespace tidora::service::testing

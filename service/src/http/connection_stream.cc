/*
 * Buffers both directions of one socket for the HTTP library and applies the time and size limits.
 * read() serves from the input buffer and calls fill() when it is used up; write() collects output
 * until flush() sends it. begin_request() must run before each request is read, since it resets
 * the byte count and the deadline that read() checks. A failed read or send sets failed_, which
 * tells the connection loop to stop.
 */
#include "http/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tidora::service::http {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kStreamFlush = 256 * 1024;
// One per worker thread, so code running deep inside a request can reach its own connection
// through current() without being handed it.
thread_local ConnectionStream* current_stream = nullptr;

// Waits for `events` on `sock` until `until`; true when ready.
bool wait_for(int sock, short events, SteadyClock::time_point until) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
    if (left < 0) left = 0;
    pollfd p{sock, events, 0};
    // Capped at a minute so the value fits poll's int; a 90 s wait polls for 60 and then for 30. A
    // deadline already past gives 0, which still checks once whether the socket is ready.
    int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000 * 60)));
    if (rc > 0) return true;
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 || SteadyClock::now() >= until) return false;
  }
}

// For any other address family ip becomes empty and port is left as it was, which is why the
// callers set it to 0 first.
void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(int sock, StreamLimits limits) : sock_(sock), limits_(limits) {
  // Remembering the previous stream lets streams nest on a thread, provided they are destroyed in
  // reverse order on that same thread.
  previous_ = current_stream;
  current_stream = this;
}

ConnectionStream::~ConnectionStream() { current_stream = previous_; }

ConnectionStream* ConnectionStream::current() { return current_stream; }

bool ConnectionStream::wait_for_request(std::chrono::milliseconds idle, const std::function<bool()>& stopping) {
  // A client may send its next request along with the last one; those bytes are already here and
  // poll would not report them.
  if (in_pos_ < in_.size()) return true;
  auto until = SteadyClock::now() + idle;
  // Short slices, so that a stopping server does not wait out every idle connection.
  while (SteadyClock::now() < until) {
    if (stopping()) return false;
    auto slice = std::min(until, SteadyClock::now() + std::chrono::milliseconds(200));
    pollfd p{sock_, POLLIN, 0};
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(slice - SteadyClock::now()).count();
    int rc = ::poll(&p, 1, static_cast<int>(std::max<long long>(ms, 0)));
    // A hang-up also counts as ready: the read that follows then finds the end of the connection.
    if (rc > 0) return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (rc < 0 && errno != EINTR) return false;
  }
  return false;
}

void ConnectionStream::begin_request() {
  request_read_ = 0;
  request_deadline_ = SteadyClock::now() + limits_.request_time;
}

bool ConnectionStream::fill(SteadyClock::time_point until) {
  // An interim answer (100 Continue) must go out before the client sends the body it waits for.
  if (!out_.empty() && !flush()) return false;
  if (!wait_for(sock_, POLLIN, until)) return false;
  if (in_pos_ == in_.size()) {
    in_.clear();
    in_pos_ = 0;
  }
  size_t old = in_.size();
  // Grows by a full chunk for recv and then shrinks to what came: 1000 bytes received into an
  // empty buffer leave 1000. At end of input or on an error it returns to the old size, so no
  // filler is ever taken for data.
  in_.resize(old + kReadChunk);
  ssize_t n;
  do {
    n = ::recv(sock_, in_.data() + old, kReadChunk, 0);
  } while (n < 0 && errno == EINTR);
  in_.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
  return n > 0;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (in_pos_ == in_.size()) {
    // The earlier deadline wins. With a 5 s gap and 20 s per request, a read that starts 18 s in
    // waits at most 2 s, so a client sending a byte now and then cannot hold the worker.
    auto until = std::min(SteadyClock::now() + limits_.read_gap, request_deadline_);
    if (!fill(until)) {
      failed_ = true;
      return -1;
    }
  }
  size_t n = std::min(size, in_.size() - in_pos_);
  // Tested before copying, so a piece that would cross the limit is refused whole. A limit of 0
  // means no limit.
  if (limits_.request_bytes > 0 && request_read_ + n > limits_.request_bytes) {
    over_limit_ = true;
    failed_ = true;
    return -1;
  }
  std::memcpy(ptr, in_.data() + in_pos_, n);
  in_pos_ += n;
  request_read_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  out_.append(ptr, size);
  // A streamed answer (an export) goes out as it grows rather than whole at the end.
  if (out_.size() >= kStreamFlush && !flush()) return -1;
  return static_cast<ssize_t>(size);
}

int ConnectionStream::pending_status() const {
  // "HTTP/1.1 " is nine characters, so the status digits start at offset 9 and "HTTP/1.1 400" is
  // the shortest text that holds them. The result is 0 when the buffer is empty or does not begin
  // with a status line.
  if (out_.size() < 12 || out_.compare(0, 7, "HTTP/1.") != 0) return 0;
  return std::atoi(out_.c_str() + 9);
}

bool ConnectionStream::flush() {
  size_t sent = 0;
  while (sent < out_.size()) {
    if (!wait_for(sock_, POLLOUT, SteadyClock::now() + limits_.write_gap)) break;
    // send() may take only part of the buffer, so the loop goes on from where it stopped, with a
    // new write_gap for each part. MSG_NOSIGNAL turns a closed peer into an error instead of a
    // signal that would end the process.
    ssize_t n = ::send(sock_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  bool ok = sent == out_.size();
  // Cleared on failure too: unsent bytes are dropped and failed_ records the loss.
  out_.clear();
  if (!ok) failed_ = true;
  return ok;
}

// Ends the sending side so the client sees the answer is complete, then discards input until the
// client closes or nothing more arrives before the deadline.
void ConnectionStream::drain(std::chrono::milliseconds at_most) {
  ::shutdown(sock_, SHUT_WR);
  auto until = SteadyClock::now() + at_most;
  char sink[kReadChunk];
  while (wait_for(sock_, POLLIN, until)) {
    ssize_t n = ::recv(sock_, sink, sizeof sink, 0);
    if (n <= 0 && !(n < 0 && errno == EINTR)) break;
  }
}

bool ConnectionStream::is_readable() const {
  if (in_pos_ < in_.size()) return true;
  auto until = std::min(SteadyClock::now() + limits_.read_gap, request_deadline_);
  return wait_for(sock_, POLLIN, until);
}

// Going over the size limit sets failed_ as well, but the stream must stay writable so that the
// 413 can still be sent.
bool ConnectionStream::is_writable() const { return !failed_ || over_limit_; }

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  port = 0;
  // If the peer is already gone, ip keeps the caller's value and port stays 0.
  if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  port = 0;
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
}

}  // namespace tidora::service::http

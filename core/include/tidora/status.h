// Status and Result: Tidora's one C++ error form, shared by the service, the shell and the sandbox.
// A failure carries a kind (which the service turns into the HTTP status at its http boundary) and
// one message a person can act on. No exception crosses a module; code that calls throwing
// libraries converts at its own edge. Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tidora {

enum class ErrorKind {
  kBadInput,       // the caller's request is malformed (400)
  kNotFound,       // no such thing (404)
  kConflict,       // the request cannot be served in the current state (409)
  kNotDriving,     // the page no longer drives the run: the service restarted or it was paused (409)
  kNotEditable,    // Reddit can never apply this edit (422, code not_editable)
  kRefused,        // the remote service refused the request (422 or its own status)
  kNotConfigured,  // a connector lacks its configuration (503)
  kUnauthorized,   // the remote account needs a new sign-in (401)
  kUpstream,       // the remote service failed or could not be reached (502)
  kNoAnswer,       // a request went out and no answer came: whether it took effect is not known (504)
  kInternal,       // our own fault, e.g. the database (500)
};

class Status {
 public:
  Status() = default;
  static Status ok() { return Status(); }
  static Status error(ErrorKind kind, std::string message) {
    Status s;
    s.failed_ = true;
    s.kind_ = kind;
    s.message_ = std::move(message);
    return s;
  }
  bool is_ok() const { return !failed_; }
  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  bool failed_ = false;
  ErrorKind kind_ = ErrorKind::kInternal;
  std::string message_;
};

// A value or a failed Status. A Result made from an ok Status is a programming error.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {}  // NOLINT
  bool is_ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

 private:
  std::optional<T> value_;
  Status status_ = Status::error(ErrorKind::kInternal, "no value");
};

inline Status bad_input(std::string m) { return Status::error(ErrorKind::kBadInput, std::move(m)); }
inline Status internal_error(std::string m) { return Status::error(ErrorKind::kInternal, std::move(m)); }
inline Status upstream_error(std::string m) { return Status::error(ErrorKind::kUpstream, std::move(m)); }

}  // namespace tidora

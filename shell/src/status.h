// The shell's one error form: a Status carrying one person-readable message, and Result<T> for
// values. Start-up steps and commands return these; the message is shown or printed as it stands.
// Plain values; any thread.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tidora::shell {

class Status {
 public:
  static Status ok() { return Status(); }
  static Status error(std::string message) { return Status(std::move(message), false); }

  bool is_ok() const { return ok_; }
  // Empty for a success.
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  Status(std::string message, bool ok) : message_(std::move(message)), ok_(ok) {}
  std::string message_;
  bool ok_ = true;
};

template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose, like a return value
  Result(Status error) : value_(std::move(error)) {}  // NOLINT: only ever an error Status

  bool is_ok() const { return std::holds_alternative<T>(value_); }
  const T& value() const { return std::get<T>(value_); }
  T& value() { return std::get<T>(value_); }
  // The error's message; empty for a success.
  std::string message() const { return is_ok() ? std::string() : std::get<Status>(value_).message(); }
  Status status() const { return is_ok() ? Status::ok() : std::get<Status>(value_); }

 private:
  std::variant<T, Status> value_;
};

}  // namespace tidora::shell

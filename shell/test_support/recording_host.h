// Test support: a webview host that records what is asked of windows and events and builds
// nothing, so the shell's wiring is tested without a display. Work given to run_async runs at once.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace tidora::shell::testing {

// Records what the command asks of windows and events; builds nothing.
class RecordingHost : public platform::Host {
 public:
  bool window_exists(const std::string& label) override { return open.count(label) > 0; }
  void request_close(const std::string& label) override {
    closed.push_back(label);
    open.erase(label);
  }
  Status build_window(const platform::WindowSpec& spec) override {
    if (!build_error.empty()) return internal_error(build_error);
    built.push_back(spec);
    open.insert(spec.label);
    return Status::ok();
  }
  void emit(const std::string& event, const nlohmann::json& payload) override {
    events.emplace_back(event, payload);
    deliver(event, payload);
  }
  void run_async(std::function<void()> work) override {
    ++async_runs;
    work();
  }
  void keep_awake(bool on, const std::string&) override { awake.push_back(on); }

  std::set<std::string> open;
  std::vector<std::string> closed;
  std::vector<platform::WindowSpec> built;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::string build_error;
  int async_runs = 0;
  std::vector<bool> awake;  // each keep_awake wish, in order
};

}  // namespace tidora::shell::testing

// SandboxHost: in sandbox mode, the Reddit sandbox started in this process on a free loopback port,
// used as both of Reddit's hosts. Owns the sandbox's server thread until destroyed.
#pragma once

#include <memory>
#include <string>

#include "core/status.h"

namespace tidora::service {

class SandboxHost {
 public:
  // The demo's history size, and its data export, written beside the state file.
  static constexpr int kDemoItems = 3000;
  static constexpr const char* kDemoExportFile = "sandbox-reddit-export.zip";
  // The demo's second sample account (the first is the sandbox's own, u/tidora_sample).
  static constexpr const char* kDemoSecondUser = "tidora_throwaway";

  // Starts the sandbox for `client_id` and `redirect_uri`, keeping its history and tokens in
  // `state_file` so that a demo paused before quitting resumes on the same history; fails when it
  // cannot listen or when this build has no sandbox. A state file it cannot use is not an error: the
  // sandbox starts from its sample history and says why on standard error.
  static Result<std::unique_ptr<SandboxHost>> start(const std::string& client_id, const std::string& redirect_uri,
                                                    const std::string& state_file);
  ~SandboxHost();
  std::string base_url() const;

 private:
  SandboxHost() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tidora::service

// SandboxHost: in sandbox mode, the Reddit sandbox started in this process on a free loopback port,
// used as both of Reddit's hosts. Owns the sandbox's server thread until destroyed.
#pragma once

#include <memory>
#include <string>

#include "core/status.h"

namespace tidora::service {

class SandboxHost {
 public:
  // Starts the sandbox for `client_id` and `redirect_uri`; fails when it cannot listen or when this
  // build has no sandbox.
  static Result<std::unique_ptr<SandboxHost>> start(const std::string& client_id, const std::string& redirect_uri);
  ~SandboxHost();
  std::string base_url() const;

 private:
  SandboxHost() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tidora::service

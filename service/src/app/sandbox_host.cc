#include "app/sandbox_host.h"

#include "sandbox.h"

namespace tidora::service {

struct SandboxHost::Impl {
  explicit Impl(sandbox::Options options) : box(std::move(options)) {}
  sandbox::Sandbox box;
};

Result<std::unique_ptr<SandboxHost>> SandboxHost::start(const std::string& client_id, const std::string& redirect_uri,
                                                        const std::string& state_file) {
  sandbox::Options options;
  options.port = 0;
  options.client_id = client_id;
  options.redirect_uri = redirect_uri;
  options.state_file = state_file;
  std::unique_ptr<SandboxHost> host(new SandboxHost());
  host->impl_ = std::make_unique<Impl>(options);
  if (const Status started = host->impl_->box.start(); !started.is_ok()) {
    return internal_error("The Reddit sandbox could not start: " + started.message());
  }
  return host;
}

SandboxHost::~SandboxHost() {
  if (impl_) impl_->box.stop();
}

std::string SandboxHost::base_url() const { return impl_->box.base_url(); }

}  // namespace tidora::service

#include "app/sandbox_host.h"

#ifdef TIDORA_HAVE_SANDBOX
#include "sandbox.h"
#endif

namespace tidora::service {

#ifdef TIDORA_HAVE_SANDBOX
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
  std::string error;
  if (!host->impl_->box.start(&error)) return internal_error("The Reddit sandbox could not start: " + error);
  return host;
}

SandboxHost::~SandboxHost() {
  if (impl_) impl_->box.stop();
}

std::string SandboxHost::base_url() const { return impl_->box.base_url(); }
#else
struct SandboxHost::Impl {};

Result<std::unique_ptr<SandboxHost>> SandboxHost::start(const std::string&, const std::string&, const std::string&) {
  return internal_error("This build of Tidora has no Reddit sandbox, so TIDORA_REDDIT_SANDBOX=1 cannot be used.");
}

SandboxHost::~SandboxHost() = default;
std::string SandboxHost::base_url() const { return {}; }
#endif

}  // namespace tidora::service

#include "app/sandbox_host.h"

#include <unistd.h>

#include <cstdio>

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
  // The shell stops the service with SIGKILL, at once after the last step a quitting page waited
  // for: the sandbox's state must already hold what it answered, or that step is lost at the next start.
  options.save_before_answering = true;
  // Large enough that Reddit's 1000-item listing cap leaves items out, so the demo shows why the
  // data export matters.
  options.items = kDemoItems;
  // A second sample account, so signing in to several accounts can be tried: "Add another" and
  // choose it on the consent page.
  options.more_users = {kDemoSecondUser};
  // The demo's person also voted, saved and hid things: a share of the history's size of each.
  options.votes = kDemoItems / 5;
  options.saved = kDemoItems / 25;
  options.hidden = kDemoItems / 75;
  std::unique_ptr<SandboxHost> host(new SandboxHost());
  host->impl_ = std::make_unique<Impl>(options);
  if (const Status started = host->impl_->box.start(); !started.is_ok()) {
    return internal_error("The Reddit sandbox could not start: " + started.message());
  }
  // The sample account's data export, for the demo's import step; written once.
  const std::string folder = state_file.substr(0, state_file.find_last_of('/') + 1);
  const std::string export_path = folder + kDemoExportFile;
  if (!state_file.empty() && access(export_path.c_str(), F_OK) != 0) {
    if (const Status written = host->impl_->box.write_export(export_path); !written.is_ok()) {
      std::fprintf(stderr, "tidora-api: the sandbox's data export could not be written: %s\n",
                   written.message().c_str());
    }
  }
  return host;
}

SandboxHost::~SandboxHost() {
  if (impl_) impl_->box.stop();
}

std::string SandboxHost::base_url() const { return impl_->box.base_url(); }

}  // namespace tidora::service

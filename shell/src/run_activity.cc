#include "run_activity.h"

#include <memory>

#include "keep_awake_setting.h"

namespace tidora::shell {

namespace {

std::shared_ptr<RunWatch> watch_of(platform::Host& host) {
  if (auto watch = host.state().get<RunWatch>()) return watch;
  host.state().manage(std::make_shared<RunWatch>());
  return host.state().get<RunWatch>();
}

}  // namespace

void apply_run_activity(platform::Host& host, RunActivity activity,
                        const std::optional<std::filesystem::path>& data_folder) {
  watch_of(host)->set(activity);
  // The setting is read at each run's start, so changing it needs no restart.
  const bool awake = activity == RunActivity::working && (!data_folder || keep_awake_during_runs(*data_folder));
  host.keep_awake(awake, kKeepAwakeReason);
}

bool run_is_working(platform::Host& host) {
  const auto watch = host.state().get<RunWatch>();
  return watch && watch->working();
}

}  // namespace tidora::shell

// What the shell knows of the page's run: whether a live run is changing content right now. The
// page tells it through set_run_activity whenever that changes; while a run works the shell keeps
// the machine awake (unless the person turned that off) and asks before the main window closes.
// Thread-safe.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>

#include "platform/host.h"

namespace tidora::shell {

enum class RunActivity { idle, working };

// The page's last word on its run, kept once in the host's state store.
class RunWatch {
 public:
  bool working() const { return working_; }
  void set(RunActivity activity) { working_ = activity == RunActivity::working; }

 private:
  std::atomic<bool> working_{false};
};

// What the desktop shows beside Tidora while it keeps the machine awake.
inline constexpr const char* kKeepAwakeReason = "A Tidora cleanup is running";

// Records ACTIVITY in the host's RunWatch (made on first use) and keeps the machine awake while a
// run works, unless settings.json in DATA_FOLDER turns that off (keep_awake_setting.h). Idle always
// lets the machine sleep again.
void apply_run_activity(platform::Host& host, RunActivity activity,
                        const std::optional<std::filesystem::path>& data_folder);

// Whether the page last said a live run works.
bool run_is_working(platform::Host& host);

}  // namespace tidora::shell

// The release shell has no watcher: nothing is told, nothing answers in the person's place.
#include "platform/webkitgtk/backend_watcher.h"

namespace tidora::shell::platform {

BackendWatcher* backend_watcher() { return nullptr; }

}  // namespace tidora::shell::platform

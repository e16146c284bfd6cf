// The question before the main window closes while a live run works: the run is stopped cleanly
// between two items, left to go on by itself at the next start, and only then does Tidora quit.
// With no run working the window closes at once. Any thread.
#pragma once

#include <optional>

#include "platform/host.h"

namespace tidora::shell {

// The page's hook that stops its run for a quit: an async function on the page's global object
// that resolves once the run loop has stopped, leaving the run to resume at the next start.
inline constexpr const char* kPrepareQuitHook = "tidoraPauseForQuit";

// The prompt while run_is_working(HOST), else nothing.
std::optional<platform::ClosePrompt> close_prompt(platform::Host& host);

}  // namespace tidora::shell

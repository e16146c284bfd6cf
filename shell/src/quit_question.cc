#include "quit_question.h"

#include <string>

#include "run_activity.h"

namespace tidora::shell {

namespace {

// Long enough for the item in flight to finish; a step that takes longer is read back at the
// next start, so quitting never waits on Reddit for ever.
constexpr int kPrepareQuitLimitMs = 8000;

}  // namespace

std::optional<platform::ClosePrompt> close_prompt(platform::Host& host) {
  if (!run_is_working(host)) return std::nullopt;
  const std::string hook = std::string("globalThis.") + kPrepareQuitHook;
  return platform::ClosePrompt{
      .question = "A cleanup is running. Pause it and quit?",
      .detail =
          "Tidora stops after the item it is changing now and goes on with the rest by itself the next "
          "time you start it.",
      .confirm = "Pause and Quit",
      .cancel = "Keep Running",
      .page_step = "const prepare = " + hook +
                   ";\n"
                   "if (typeof prepare !== 'function') return 'no-hook';\n"
                   "await prepare();\n"
                   "return 'stopped';\n",
      .page_step_limit_ms = kPrepareQuitLimitMs,
  };
}

}  // namespace tidora::shell

// The application icon, a 1024 × 1024 RGBA PNG drawn at build time by draw_icon (a broom sweeping
// over a card) and compiled in. Immutable; any thread.
#pragma once

#include <span>

namespace tidora::shell {

std::span<const unsigned char> app_icon_png();

}  // namespace tidora::shell

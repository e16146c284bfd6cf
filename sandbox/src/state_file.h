// The sandbox's state file: what a restart must not lose (the items' texts, edits and deletions,
// the codes and tokens issued, the deleted Discord messages) as JSON, and how a saved state is
// taken back. Both work on a World whose lock the caller holds.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "world.h"

namespace tidora::sandbox {

// The state of `world` worth keeping: the options that made its seed (seed, item count, user,
// history end), every own item that differs from the seed, the live codes and tokens (expired
// ones are left out) and the deleted Discord messages. The caller holds world.mu.
nlohmann::json state_json(const World& world);

// Takes a saved state into `world`, which must not be serving yet (the caller holds world.mu).
// True when taken. False with a one-line reason in *why when the text is not JSON, not a state
// file, a state of another seed, item count, user or (when the options name one) history end, or
// names items or messages this seed does not have; `world` is then at the seed's start.
bool load_state(const std::string& text, World& world, std::string* why);

}  // namespace tidora::sandbox

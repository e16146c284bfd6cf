// The two user scripts of the command bridge. The relay runs in a private script world of the top
// frame only, where the message handler lives, and passes calls from the page only while the page
// is on the app's origin; the page world gets window.__TIDORA_BRIDGE__.invoke(name, args), a
// promise of the command's value that rejects with the shell's message as a bare string.
#pragma once

#include <string>

namespace tidora::shell::platform {

inline constexpr const char* kBridgeWorld = "tidora-bridge";
inline constexpr const char* kBridgeHandler = "tidora";

// The relay for the private world, checking location.origin against ORIGIN.
std::string bridge_relay_script(const std::string& origin);

// The page world's frozen window.__TIDORA_BRIDGE__.
std::string bridge_page_script();

}  // namespace tidora::shell::platform

// Whether a file can be saved where the person chose in the save dialog: its folder must exist, be
// a folder and take new files. Checked before anything is written, so a refused choice loses
// nothing and the person can choose again. Pure but for asking the file system.
#pragma once

#include <optional>
#include <string>

namespace tidora::shell::platform {

// The message to show the person when PATH (a file to be written) cannot be saved there; nothing
// when it can.
std::optional<std::string> save_destination_problem(const std::string& path);

}  // namespace tidora::shell::platform

// Where the shell finds things on Linux: the running executable, the resource folder beside it,
// the per-user application data folder and the temporary folder. Pure functions take their inputs
// as arguments so tests can give any layout; the *_here forms read the real process. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tidora::shell {

// $XDG_DATA_HOME/IDENTIFIER, with XDG_DATA_HOME defaulting to $HOME/.local/share. Nothing when
// neither gives an absolute path (a relative XDG_DATA_HOME is ignored, as the XDG rules say).
std::optional<std::filesystem::path> application_data_folder(const char* xdg_data_home, const char* home,
                                                             const std::string& identifier);
// The same, from this process's environment.
std::optional<std::filesystem::path> application_data_folder_here(const std::string& identifier);

// EXECUTABLE_FOLDER/../lib/tidora, normalised; nothing when it does not exist.
std::optional<std::filesystem::path> resource_folder(const std::filesystem::path& executable_folder);

// The running executable's path (from /proc/self/exe); nothing when it cannot be read.
std::optional<std::filesystem::path> executable_path();

// The system's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporary_folder();

}  // namespace tidora::shell

/*
 * Works out the shell's folders from environment values, the executable's location and the file
 * system. A folder or path that cannot be found comes back as nullopt, so the caller picks the
 * fallback. The file system queries use the error_code overloads, which report failure without
 * throwing.
 */
#include "app_paths.h"

#include <cstdlib>
#include <system_error>

namespace tidora::shell {

namespace fs = std::filesystem;

std::optional<fs::path> application_data_folder(const char* xdg_data_home, const char* home,
                                                const std::string& identifier) {
  // getenv gives null for an unset variable, and a path must not be built from null, so the
  // pointer is tested first.
  if (xdg_data_home && *xdg_data_home && fs::path(xdg_data_home).is_absolute()) {
    return fs::path(xdg_data_home) / identifier;
  }
  if (home && *home && fs::path(home).is_absolute()) {
    return fs::path(home) / ".local" / "share" / identifier;
  }
  return std::nullopt;
}

std::optional<fs::path> application_data_folder_here(const std::string& identifier) {
  return application_data_folder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), identifier);
}

std::optional<fs::path> resource_folder(const fs::path& executable_folder) {
  // The folder is normalised as text, so /opt/t/bin gives /opt/t/lib/tidora without following
  // symbolic links.
  const fs::path folder = (executable_folder / ".." / "lib" / "tidora").lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

std::optional<fs::path> executable_path() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

fs::path temporary_folder() {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  // The lookup fails when the folder named by the environment is not a directory, and /tmp is used
  // then.
  return ec ? fs::path("/tmp") : folder;
}

}  // namespace tidora::shell

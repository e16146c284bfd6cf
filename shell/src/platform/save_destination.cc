/*
 * Splits the path into folder and name, then asks the file system about the folder first and the
 * file last, returning the first problem found as a complete message.
 */
#include "platform/save_destination.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tidora::shell::platform {

std::optional<std::string> save_destination_problem(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path file(path);
  // A bare name such as copy.json has no parent, so the current folder is checked.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const std::string name = file.filename().string();
  const std::string start = "Tidora cannot save \u201c" + name + "\u201d there: ";
  const std::string end = " Nothing was written; choose another folder.";
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) return start + "the folder \u201c" + folder.string() + "\u201d does not exist." + end;
  if (!fs::is_directory(status)) return start + "\u201c" + folder.string() + "\u201d is not a folder." + end;
  // Adding an entry to a folder takes search permission as well as write permission; access also
  // fails here on a read-only file system.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return start + "the folder \u201c" + folder.string() + "\u201d cannot be written to." + end;
  }
  // An existing ordinary file is no problem; just a folder of that name is refused.
  if (fs::is_directory(fs::status(file, error))) return start + "\u201c" + path + "\u201d is a folder." + end;
  return std::nullopt;
}

}  // namespace tidora::shell::platform

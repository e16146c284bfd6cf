// Whole-file reads and crash-safe whole-file writes, for the sandbox's state file. No lock, no
// state: each call touches only the file it names.
#pragma once

#include <optional>
#include <string>

#include "tidora/status.h"

namespace tidora::sandbox {

// The whole file's text, or none when there is no file (not an error for a first start); fails
// with a one-line reason when it exists but cannot be read.
Result<std::optional<std::string>> read_file(const std::string& path);

// Replaces the file at `path` with `contents` so that a crash leaves the old file or the new one,
// never a mix: a temporary file in the same folder with mode 0600, written and fsynced, renamed
// over `path`, then the folder fsynced. Fails with a one-line reason.
Status write_file_atomically(const std::string& path, const std::string& contents);

}  // namespace tidora::sandbox

// Whole-file reads and crash-safe whole-file writes, for the sandbox's state file. No lock, no
// state: each call touches only the file it names.
#pragma once

#include <string>

namespace tidora::sandbox {

enum class ReadResult { kRead, kMissing, kUnreadable };

// Reads the whole file into *text. kMissing when there is no file (not an error for a first
// start); kUnreadable with the reason in *error when it exists but cannot be read.
ReadResult read_file(const std::string& path, std::string* text, std::string* error);

// Replaces the file at `path` with `contents` so that a crash leaves the old file or the new one,
// never a mix: a temporary file in the same folder with mode 0600, written and fsynced, renamed
// over `path`, then the folder fsynced. False with a one-line reason in *error.
bool write_file_atomically(const std::string& path, const std::string& contents, std::string* error);

}  // namespace tidora::sandbox

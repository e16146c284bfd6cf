// Private files: everything Tidora keeps (the history with its WAL and shared-memory files, the
// logs, settings, the sandbox's state) is the person's alone. The service creates files with no
// access for others (umask 077), and at start it makes the data folder 0700 and every file in it
// 0600, which also fixes a folder an earlier version left readable.
#pragma once

#include <string>

namespace tidora::service {

// Sets the umask so that new files are 0600 and new folders 0700.
void keep_new_files_private();
// The data folder 0700 and the regular files directly in it without any right for group and
// others (0600 for every file Tidora writes); folders inside are left alone (the webview keeps its
// own). Problems are warnings on standard error, never a stop.
void make_folder_private(const std::string& folder);

}  // namespace tidora::service

// The service's last fatal error, kept for the shell: when the service cannot start, or ends on a
// crash, it writes what went wrong and the way out (which file or folder to move) to
// `tidora-api.last-error.json` in the data folder, as {"error", "wayOut", "at"}. The shell reads it
// when its restarts give up and tells the page and its log. Once the service listens, the file is
// removed, so it only ever describes the start or run that failed.
#pragma once

#include <string>

namespace tidora::service {

inline constexpr const char* kLastErrorFile = "tidora-api.last-error.json";

// The way out for a start failure `message` in `folder`: the file or folder to move or mend, in a
// sentence a person can follow. Pure.
std::string way_out_for(const std::string& message, const std::string& folder);

// Writes `message` and its way out. Problems writing are ignored (a full disk may be the fault).
void record_fatal_error(const std::string& folder, const std::string& message);

// From now on an uncaught exception or a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes
// the file before the process ends as it would have. Call once, early, on the main thread.
void record_crashes_in(const std::string& folder);

// Removes the file: the service has started.
void clear_fatal_error(const std::string& folder);

}  // namespace tidora::service

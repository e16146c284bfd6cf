// What the shell tells when the local API service is down for good (its restarts spent): the
// service's own last error and the way out, as the service wrote them to
// `tidora-api.last-error.json` in its process folder, or, when it wrote none, the shell's own words
// naming the service's error log. Pure apart from reading that one file; any thread.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tidora::shell {

struct ServiceFailure {
  std::string error;          // what went wrong, in a sentence
  std::string way_out;        // which file or folder to move or mend, or where to read more
  std::filesystem::path log;  // the service's error log

  // {"error", "wayOut", "log"}: what the page's bridge command answers.
  nlohmann::json to_json() const;
  // One line for the shell's standard error and the service's error log.
  std::string log_line() const;
};

// The failure of a service that ended `how` ("exit status 1", "signal 11") in PROCESS_DIRECTORY.
ServiceFailure read_service_failure(const std::filesystem::path& process_directory, const std::string& how);

}  // namespace tidora::shell

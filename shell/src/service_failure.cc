/*
 * Turns the service's last-error record into a ServiceFailure, or words one from the exit
 * description and the log path when the record is unusable.
 */
#include "service_failure.h"

#include <fstream>
#include <sstream>

namespace tidora::shell {

nlohmann::json ServiceFailure::to_json() const {
  return {{"error", error}, {"wayOut", way_out}, {"log", log.string()}};
}

std::string ServiceFailure::log_line() const {
  return "Tidora: the local API service's last error: " + error + " " + way_out;
}

ServiceFailure read_service_failure(const std::filesystem::path& process_directory, const std::string& how) {
  ServiceFailure failure;
  failure.log = process_directory / "tidora-api.stderr.log";
  std::ifstream in(process_directory / "tidora-api.last-error.json");
  std::stringstream text;
  if (in) text << in.rdbuf();
  // With exceptions off, a missing file (empty text) or broken JSON gives a discarded value, which
  // is no object and so leads to the fallback.
  const auto record = nlohmann::json::parse(text.str(), nullptr, false);
  // A missing key reads as null and fails is_string, so both texts come from the record or neither
  // does.
  if (record.is_object() && record.value("error", nlohmann::json()).is_string() &&
      record.value("wayOut", nlohmann::json()).is_string()) {
    failure.error = record["error"].get<std::string>();
    failure.way_out = record["wayOut"].get<std::string>();
    return failure;
  }
  failure.error = "Tidora's local service stopped again and again (" + how + ").";
  failure.way_out = "Its log, " + failure.log.string() + ", says why.";
  return failure;
}

}  // namespace tidora::shell

// The background start: with it on, Tidora starts by itself with no window to run the cleanup
// schedules that are due, at login (an XDG autostart entry) and at each due time (a systemd user
// timer, which also catches up once on a start after a time the machine was off). Both start the
// desktop program as `tidora --background`; the page then runs what is due and ends it. Writing
// the files and telling systemd is all it does; each call is complete on its own.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/status.h"

namespace tidora::service {

// Where the files go and what they start.
struct BackgroundPlaces {
  std::string config_folder;  // $XDG_CONFIG_HOME, else $HOME/.config; empty when neither is absolute
  std::string program;        // the desktop program, beside the service's own executable
  std::string systemctl;      // "systemctl" by default; "none" leaves systemd alone (tests)
};

// The places from the environment and the service's executable.
BackgroundPlaces background_places_here();

// The timer's OnCalendar line for an ISO-8601 UTC instant ("2024-03-04T08:00:00.000Z" gives
// "OnCalendar=2024-03-04 08:00:00 UTC"); an empty text when it is no such instant.
std::string calendar_line(const std::string& iso);

// With `request` {enabled: true, dueTimes: [ISO…]} writes the autostart entry and the timer for
// those times; {enabled: false} removes both; {} only reads. Answers {enabled, autostartFile,
// timerFile, dueTimes, note?}, where `note` says what systemd could not be told.
Result<nlohmann::json> apply_background_start(const BackgroundPlaces& places, const nlohmann::json& request);

}  // namespace tidora::service

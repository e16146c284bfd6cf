// BrowserOpener: opens an address in the person's own browser through the program named by
// TIDORA_OPEN_BROWSER (xdg-open by default), given the address as its one argument, and names
// that browser. "none" turns it off. Thread-safe.
#pragma once

#include <string>

#include "core/status.h"

namespace tidora::service::browser {

class BrowserOpener {
 public:
  explicit BrowserOpener(std::string program) : program_(std::move(program)) {}

  bool available() const { return !program_.empty() && program_ != "none"; }
  // Starts the program and waits briefly for it: fails when it cannot start or ends unsuccessfully.
  Status open(const std::string& url);
  // The default browser's name as a person knows it ("Firefox"), or "your browser".
  std::string browser_name();

 private:
  std::string program_;
};

}  // namespace tidora::service::browser

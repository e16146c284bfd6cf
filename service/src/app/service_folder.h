// ServiceFolder: the folder of the service's entry `server/index.mjs`, checked at start, and the
// static pages kept in it. Reads files once; immutable afterwards, so shared across threads.
#pragma once

#include <string>

#include "core/status.h"

namespace tidora::service {

class ServiceFolder {
 public:
  // Checks that `entry` exists and is Tidora's service manifest; loads the sign-in result page.
  static Result<ServiceFolder> open(const std::string& entry);

  // The sign-in result page with `title` and `message` filled in (HTML-escaped).
  std::string signin_page(const std::string& title, const std::string& message) const;

 private:
  std::string page_template_;
};

}  // namespace tidora::service

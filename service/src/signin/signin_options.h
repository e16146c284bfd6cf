// SigninOptions: what the sign-in flow needs to know of the service's configuration: its own
// address (the completion address) and the two UI origins (where a browser sign-in returns). A
// plain value the App builds from its configuration.
#pragma once

#include <string>

namespace tidora::service::signin {

struct SigninOptions {
  std::string own_base;     // http://127.0.0.1:PORT
  std::string web_origin;   // the web UI's origin
  std::string cors_origin;  // the desktop UI's origin
};

}  // namespace tidora::service::signin

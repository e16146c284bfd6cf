// RedditOptions: what the Reddit account needs to know of the service's configuration (its app,
// Reddit's hosts, the request timeout). A plain value the App builds from its configuration.
#pragma once

#include <string>

namespace tidora::service::reddit {

struct RedditOptions {
  std::string client_id;         // the "installed app" client id; empty when none is configured
  std::string client_id_source;  // "environment", "settings", "build", "sandbox" or "none"
  std::string redirect_uri;
  std::string auth_base = "https://www.reddit.com";
  std::string api_base = "https://oauth.reddit.com";
  bool sandbox = false;      // Reddit is the local sandbox
  int timeout_ms = 16000;    // the longest one Reddit API request may take
  int service_port = 8787;   // this service's port, to tell whether the redirect comes back here
  std::string settings_dir;  // where settings.json is read, named when the client id is missing
  // What is wrong with settings.json when it is there but cannot be used (its path and the fault),
  // said on the page; empty when the file is fine or absent.
  std::string settings_problem;
};

}  // namespace tidora::service::reddit

// Config: the service's settings, read once at start from the environment the shell gives it and
// from settings.json in the process directory. Plain value; no I/O after load.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/status.h"
#include "discord/discord_options.h"
#include "reddit/reddit_options.h"
#include "signin/signin_options.h"

namespace tidora::service {

struct Config {
  int port = 8787;
  std::string web_origin = "http://127.0.0.1:5173";
  std::string cors_origin = "tidora://localhost";
  std::string reddit_client_id;
  std::string reddit_client_id_source;  // "environment", "settings", "build", "sandbox" or "none"
  std::string reddit_redirect_uri;
  bool redirect_uri_explicit = false;
  std::string reddit_auth_base = "https://www.reddit.com";
  std::string reddit_api_base = "https://oauth.reddit.com";
  bool reddit_sandbox = false;
  int reddit_timeout_ms = 16000;          // the longest one Reddit API request may take
  int import_idle_seconds = 600;          // an import session sent nothing this long is given up
  std::string secret_store = "system";    // "system" or "memory"
  std::string open_browser = "xdg-open";  // "none" turns the browser sign-in off
  std::string discord_bot_token;
  std::string discord_client_id;
  std::string discord_api_base = "https://discord.com/api/v10";
  std::string discord_redirect_uri;
  std::string process_dir;            // the working directory: settings.json and the database live here
  std::vector<std::string> warnings;  // printed on standard error at start
  std::string settings_problem;       // settings.json is there but cannot be used: its path and why

  // The origins whose requests are served: the desktop UI's and the web UI's.
  std::vector<std::string> allowed_origins() const;
  std::string own_base() const;  // http://127.0.0.1:PORT
};

// Reads the configuration from `env` (name to value) and `process_dir`. Fails only on a value that
// cannot be used (a port that is not a number from 1 to 65535); a missing client id is not an error.
Result<Config> load_config(const std::map<std::string, std::string>& env, const std::string& process_dir,
                           const std::string& build_client_id);

// Each component's part of the configuration, taken once the configuration is final (sandbox mode
// changes Reddit's hosts and client id after loading).
reddit::RedditOptions reddit_options(const Config& config);
discord::DiscordOptions discord_options(const Config& config);
signin::SigninOptions signin_options(const Config& config);

// The environment of this process as a map.
std::map<std::string, std::string> current_environment();

}  // namespace tidora::service

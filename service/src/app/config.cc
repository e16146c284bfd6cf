/*
 * Builds the service's settings from an environment map, settings.json and a client id given by
 * the build, then hands each component its share. load_config starts from the defaults in Config
 * and overwrites what the environment sets. A bad port ends the load with an error, while other
 * values it turns down become warnings and leave a usable setting in place. The option functions
 * copy from a finished Config, so changes made to it after that do not reach them.
 */
#include "app/config.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

extern char** environ;

namespace tidora::service {
namespace {

// A variable that is not set and one set to nothing both give an empty text, so callers keep their
// default in either case.
std::string get(const std::map<std::string, std::string>& env, const std::string& name) {
  auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

// Where a JSON text stops making sense, from the library's message: "line 3, column 5".
std::string parse_position(const std::string& library_message) {
  auto at = library_message.find("parse error at ");
  if (at == std::string::npos) return {};
  at += 15;
  auto end = library_message.find(':', at);
  return library_message.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// settings.json may hold {"redditClientId": "..."}; a missing file is not an error. One that is
// there but cannot be used is a problem the person must be told of, with the file's path and what
// is wrong, since their own Reddit app is then not used.
std::string client_id_from_settings(const std::string& dir, std::string* problem) {
  const std::string path = dir + "/settings.json";
  std::ifstream in(path);
  if (!in) {
    // ENOENT means there is no file, which is normal. Another reason, such as missing rights, is
    // reported.
    if (errno != ENOENT) *problem = path + " cannot be read (" + std::strerror(errno) + ").";
    return {};
  }
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json parsed;
  try {
    // An empty file is not valid JSON either, so it ends in the catch below and is reported.
    parsed = nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::exception& e) {
    const std::string where = parse_position(e.what());
    *problem = path + " is not valid JSON" + (where.empty() ? "" : " (at " + where + ")") + ".";
    return {};
  }
  if (!parsed.is_object()) {
    *problem = path + " must hold a JSON object, such as {\"redditClientId\": \"…\"}.";
    return {};
  }
  auto it = parsed.find("redditClientId");
  // A missing key and null both mean that no client id was given, so load_config goes on to the
  // next source without a warning.
  if (it == parsed.end() || it->is_null()) return {};
  if (!it->is_string()) {
    *problem = path + ": redditClientId must be a text in quotes.";
    return {};
  }
  return it->get<std::string>();
}

std::string trim_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// The desktop origin comes first. The web origin is added only when it differs and is not empty,
// so the list holds no duplicate; the defaults give two entries.
std::vector<std::string> Config::allowed_origins() const {
  std::vector<std::string> out{cors_origin};
  if (web_origin != cors_origin && !web_origin.empty()) out.push_back(web_origin);
  return out;
}

std::string Config::own_base() const { return "http://127.0.0.1:" + std::to_string(port); }

Result<Config> load_config(const std::map<std::string, std::string>& env, const std::string& process_dir,
                           const std::string& build_client_id) {
  Config c;
  c.process_dir = process_dir;
  if (auto p = get(env, "TIDORA_API_PORT"); !p.empty()) {
    char* end = nullptr;
    long v = std::strtol(p.c_str(), &end, 10);
    // The whole text must be a number: "8787x" stops at the x and is refused, and "70000" fails
    // the range. A number too large for long is capped by strtol and fails the range as well.
    if (*end != '\0' || v < 1 || v > 65535)
      return bad_input("TIDORA_API_PORT must be a port number from 1 to 65535, not \"" + p + "\".");
    c.port = static_cast<int>(v);
  }
  if (auto v = get(env, "TIDORA_WEB_ORIGIN"); !v.empty()) c.web_origin = trim_slash(v);
  if (auto v = get(env, "TIDORA_CORS_ORIGIN"); !v.empty()) {
    if (v == "*") {
      // Any web page the person opens could then read and delete their history.
      c.warnings.push_back(
          "TIDORA_CORS_ORIGIN=* is not honoured: allowing only the desktop UI's origin tidora://localhost.");
    } else {
      c.cors_origin = trim_slash(v);
    }
  }
  // The web origin is also one of allowed_origins, so a wildcard here is replaced by the default
  // for the same reason as above.
  if (c.web_origin == "*") {
    c.warnings.push_back("TIDORA_WEB_ORIGIN=* is not honoured: allowing http://127.0.0.1:5173 instead.");
    c.web_origin = "http://127.0.0.1:5173";
  }

  // The first source with a client id wins: environment, settings.json, then the build. With the
  // variable set, settings.json is not read at all, so a broken file gives no warning. When the
  // file is read and cannot be used, its problem is kept even if the build's id then steps in.
  if (auto v = get(env, "TIDORA_REDDIT_CLIENT_ID"); !v.empty()) {
    c.reddit_client_id = v;
    c.reddit_client_id_source = "environment";
  } else if (auto s = client_id_from_settings(process_dir, &c.settings_problem); !s.empty()) {
    c.reddit_client_id = s;
    c.reddit_client_id_source = "settings";
  } else if (!build_client_id.empty()) {
    c.reddit_client_id = build_client_id;
    c.reddit_client_id_source = "build";
  } else {
    c.reddit_client_id_source = "none";
  }
  if (auto v = get(env, "TIDORA_REDDIT_REDIRECT_URI"); !v.empty()) {
    c.reddit_redirect_uri = v;
    // Records that the address was set by hand, which its text alone cannot show when it equals
    // the default.
    c.redirect_uri_explicit = true;
  } else {
    c.reddit_redirect_uri = "http://127.0.0.1:8787/api/auth/reddit/callback";
  }
  if (auto v = get(env, "TIDORA_REDDIT_AUTH_BASE"); !v.empty()) c.reddit_auth_base = trim_slash(v);
  if (auto v = get(env, "TIDORA_REDDIT_API_BASE"); !v.empty()) c.reddit_api_base = trim_slash(v);
  c.reddit_sandbox = get(env, "TIDORA_REDDIT_SANDBOX") == "1";
  if (auto v = get(env, "TIDORA_REDDIT_TIMEOUT_MS"); !v.empty()) {
    char* end = nullptr;
    long ms = std::strtol(v.c_str(), &end, 10);
    // Unlike the port, a bad timeout does not stop the start: "50" is below 100, so it adds a
    // warning and the default of 16000 stays.
    if (*end != '\0' || ms < 100 || ms > 600000) {
      c.warnings.push_back("TIDORA_REDDIT_TIMEOUT_MS must be milliseconds from 100 to 600000; using 16000.");
    } else {
      c.reddit_timeout_ms = static_cast<int>(ms);
    }
  }
  if (auto v = get(env, "TIDORA_IMPORT_IDLE_SECONDS"); !v.empty()) {
    char* end = nullptr;
    long seconds = std::strtol(v.c_str(), &end, 10);
    if (*end != '\0' || seconds < 1 || seconds > 86400) {
      c.warnings.push_back("TIDORA_IMPORT_IDLE_SECONDS must be seconds from 1 to 86400; using 600.");
    } else {
      c.import_idle_seconds = static_cast<int>(seconds);
    }
  }
  if (auto v = get(env, "TIDORA_SECRET_STORE"); !v.empty()) {
    if (v != "system" && v != "memory") {
      c.warnings.push_back("TIDORA_SECRET_STORE must be system or memory; using system.");
    } else {
      c.secret_store = v;
    }
  }
#ifdef __APPLE__
  c.open_browser = "open";
#endif
  // Read after the platform's default is set, so the variable wins on every system.
  if (auto v = get(env, "TIDORA_OPEN_BROWSER"); !v.empty()) c.open_browser = v;
  c.discord_bot_token = get(env, "TIDORA_DISCORD_BOT_TOKEN");
  c.discord_client_id = get(env, "TIDORA_DISCORD_CLIENT_ID");
  if (auto v = get(env, "TIDORA_DISCORD_API_BASE"); !v.empty()) c.discord_api_base = trim_slash(v);
  c.discord_redirect_uri = c.own_base() + "/api/auth/discord/callback";
  if (!c.settings_problem.empty()) c.warnings.push_back(c.settings_problem);
  return c;
}

reddit::RedditOptions reddit_options(const Config& c) {
  reddit::RedditOptions o;
  o.client_id = c.reddit_client_id;
  o.client_id_source = c.reddit_client_id_source;
  o.redirect_uri = c.reddit_redirect_uri;
  o.auth_base = c.reddit_auth_base;
  o.api_base = c.reddit_api_base;
  o.sandbox = c.reddit_sandbox;
  o.timeout_ms = c.reddit_timeout_ms;
  o.service_port = c.port;
  o.settings_dir = c.process_dir;
  o.settings_problem = c.settings_problem;
  return o;
}

discord::DiscordOptions discord_options(const Config& c) {
  // The values go in by position, so their order must match the fields of DiscordOptions; texts
  // swapped by mistake would still compile.
  return {c.discord_bot_token, c.discord_client_id, c.discord_api_base, c.discord_redirect_uri};
}

signin::SigninOptions signin_options(const Config& c) { return {c.own_base(), c.web_origin, c.cors_origin}; }

std::map<std::string, std::string> current_environment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string kv(*e);
    // Splits at the first equals sign, so "A=b=c" gives A the value "b=c". An entry without one is
    // skipped.
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  return env;
}

}  // namespace tidora::service

/*
 * Turns the argument list into an Options value by way of a table from flag name to setter.
 * parse_flags finds the flag, takes its value from the same or the next argument and hands it to
 * the setter, which checks it and writes straight into the result. The first bad flag or value
 * ends parsing with a message. The help text and its defaults are written out by hand, so a change
 * to the table needs one there too.
 */
#include "flags.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace tidora::sandbox {
namespace {

// Accepts a decimal number only if the whole text is used up and the value lies within min and
// max, both included: 12x fails. On failure *out is left alone. Empty text is refused first, since
// strtoll would read it as 0.
bool to_int(const std::string& text, long long min, long long max, long long* out) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but never clears it, so an old value would look like a failure.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < min || value > max) return false;
  *out = value;
  return true;
}

}  // namespace

std::string usage() {
  return "Usage: reddit-sandbox [flags]\n"
         "A local stand-in for Reddit's OAuth and API hosts (and a little of Discord's) on\n"
         "127.0.0.1, serving a deterministic sample history. Prints one line\n"
         "\"reddit-sandbox listening on http://127.0.0.1:PORT\" when ready; serves until\n"
         "SIGTERM or SIGINT.\n\n"
         "  --port N            port to listen on; 0 picks a free port (default 0)\n"
         "  --seed N            seed of the sample history (default 1)\n"
         "  --items N           number of items in the sample history (default 1500)\n"
         "  --user NAME         the sample account's user name (default tidora_sample)\n"
         "  --more-users A,B    further sample accounts, each with its own history and budget\n"
         "  --client-id ID      the registered client id (default tidora-sandbox)\n"
         "  --redirect-uri URI  the registered redirect URI\n"
         "                      (default http://127.0.0.1:8787/api/auth/reddit/callback)\n"
         "  --budget N          API requests allowed per window (default 1000)\n"
         "  --window N          rate-limit window in seconds (default 600)\n"
         "  --fail-every N      every Nth API request answers 503; 0 = never (default 0)\n"
         "  --delay-ms N        delay before every answer, in milliseconds (default 0)\n"
         "  --token-ttl N       access-token lifetime in seconds (default 3600)\n"
         "  --edit-ratelimit-every N  every Nth edit answers Reddit's RATELIMIT error (default 0)\n"
         "  --legacy-token-errors     a bad code or refresh token answers 200 invalid_grant\n"
         "  --votes N           things the account voted on (default 0)\n"
         "  --saved N           things it saved (default 0)\n"
         "  --hidden N          posts it hid (default 0)\n"
         "  --state-file PATH   keep items, edits, deletions and tokens in PATH across restarts\n"
         "                      (written with mode 0600); without it every start is fresh\n"
         "  --help              show this text\n";
}

FlagsResult parse_flags(const std::vector<std::string>& args) {
  FlagsResult result;
  Options& o = result.options;
  auto int_flag = [&](auto* target, long long min, long long max) {
    // The captures are copies because the setter runs after int_flag has returned. The range is
    // checked before the cast, so each max in the table must fit the type of its target.
    return [target, min, max](const std::string& value) {
      long long v = 0;
      if (!to_int(value, min, max, &v)) return false;
      *target = static_cast<std::remove_pointer_t<decltype(target)>>(v);
      return true;
    };
  };
  auto text_flag = [](std::string* target) {
    return [target](const std::string& value) {
      if (value.empty()) return false;
      *target = value;
      return true;
    };
  };
  const std::map<std::string, std::function<bool(const std::string&)>> flags = {
      {"--port", int_flag(&o.port, 0, 65535)},
      {"--seed", int_flag(&o.seed, 0, INT64_MAX)},
      {"--items", int_flag(&o.items, 0, 1000000)},
      {"--user", text_flag(&o.user)},
      {"--more-users",
       [&o](const std::string& value) {
         // Names from an earlier --more-users are dropped, so the last one given wins.
         o.more_users.clear();
         // The <= allows a pass at the very end of the text, which catches an empty last name:
         // "A," reaches a second pass with start and end both 2 and is refused. "A,B" gives two
         // names, and start 4 then ends the loop.
         for (std::size_t start = 0; start <= value.size();) {
           std::size_t end = value.find(',', start);
           if (end == std::string::npos) end = value.size();
           if (end == start) return false;
           o.more_users.push_back(value.substr(start, end - start));
           start = end + 1;
         }
         return !o.more_users.empty();
       }},
      {"--client-id", text_flag(&o.client_id)},
      {"--redirect-uri", text_flag(&o.redirect_uri)},
      {"--budget", int_flag(&o.budget, 0, 100000000)},
      {"--window", int_flag(&o.window_seconds, 1, 86400)},
      {"--fail-every", int_flag(&o.fail_every, 0, 100000000)},
      {"--delay-ms", int_flag(&o.delay_ms, 0, 600000)},
      {"--token-ttl", int_flag(&o.token_ttl_seconds, 1, 100000000)},
      {"--edit-ratelimit-every", int_flag(&o.edit_ratelimit_every, 0, 100000000)},
      {"--state-file", text_flag(&o.state_file)},
      {"--votes", int_flag(&o.votes, 0, 1000000)},
      {"--saved", int_flag(&o.saved, 0, 1000000)},
      {"--hidden", int_flag(&o.hidden, 0, 1000000)},
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool inline_value = false;
    // Only the first = splits, so --client-id=a=b gives the value a=b.
    if (auto eq = name.find('='); eq != std::string::npos && name.rfind("--", 0) == 0) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inline_value = true;
    }
    // Parsing goes on after --help, so help and an error can both be set in the result.
    if (name == "--help" || name == "-h") {
      result.help = true;
      continue;
    }
    // This flag takes no value, so it is handled before the table, whose setters all need one.
    if (name == "--legacy-token-errors") {
      o.legacy_token_errors = true;
      continue;
    }
    auto it = flags.find(name);
    if (it == flags.end()) {
      result.error = "Unknown flag " + name + ". See --help.";
      return result;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        result.error = "The flag " + name + " needs a value.";
        return result;
      }
      // Advancing i here keeps the loop from reading the value as a flag. The argument is taken as
      // it stands, even if it begins with --.
      value = args[++i];
    }
    if (!it->second(value)) {
      result.error = "Bad value \"" + value + "\" for " + name + ".";
      return result;
    }
  }
  return result;
}

}  // namespace tidora::sandbox

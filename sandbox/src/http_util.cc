/*
 * Reads requests and writes answers for route handlers. A form request passes through
 * with_form_body, which gathers the body, adds its fields to the parameters and notes the thing it
 * names in form_thing's per-thread string, all before the handler runs. The handler can then read
 * fields with param and answer with send_json. The credential readers report a bad header by their
 * return value, and loggable_query works from the raw target alone.
 */
#include "http_util.h"

#include <cctype>
#include <cmath>
#include <ctime>

namespace tidora::sandbox {
namespace {

bool iequals_prefix(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Each character adds 6 bits, and bits counts how many are waiting beyond a full byte, starting at
// -8. For "YTpi" it goes -2, 4 (emit 'a', back to -4), 2 (emit ':', back to -6), 0 (emit 'b'),
// giving "a:b". Decoding stops at the first '=', and a character outside the alphabet fails.
bool base64_decode(const std::string& in, std::string* out) {
  static const std::string kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out->clear();
  int value = 0, bits = -8;
  for (char c : in) {
    if (c == '=') break;
    auto pos = kChars.find(c);
    if (pos == std::string::npos) return false;
    value = (value << 6) + static_cast<int>(pos);
    bits += 6;
    if (bits >= 0) {
      out->push_back(static_cast<char>((value >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return true;
}

}  // namespace

void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // The replace handler turns invalid UTF-8 into U+FFFD; the default one would make dump throw.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJsonType);
}

std::string& form_thing() {
  thread_local std::string thing;
  return thing;
}

httplib::Server::HandlerWithContentReader with_form_body(httplib::Server::Handler handler) {
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& content_reader) {
    // The incoming request is const, so the body and form fields go into a copy, which is what the
    // handler sees.
    httplib::Request copy = req;
    copy.body.clear();
    content_reader([&copy](const char* data, std::size_t length) {
      copy.body.append(data, length);
      return true;
    });
    // A prefix match, so a charset after the media type is accepted.
    if (copy.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
      httplib::detail::parse_query_text(copy.body, copy.params);
    }
    // Assigned for every wrapped request, even to "", so that a value from an earlier one on this
    // thread does not linger. thing_id wins over id.
    form_thing() = copy.has_param("thing_id") ? copy.get_param_value("thing_id") : copy.get_param_value("id");
    handler(copy, res);
  };
}

std::string param(const httplib::Request& req, const std::string& name) {
  return req.has_param(name.c_str()) ? req.get_param_value(name.c_str()) : "";
}

bool basic_credentials(const httplib::Request& req, std::string* user, std::string* password) {
  const std::string header = req.get_header_value("Authorization");
  if (!iequals_prefix(header, "Basic ")) return false;
  std::string decoded;
  if (!base64_decode(header.substr(6), &decoded)) return false;
  // The first colon splits, so a password may contain colons but a user name may not.
  auto colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  *user = decoded.substr(0, colon);
  *password = decoded.substr(colon + 1);
  return true;
}

std::string bearer_token(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  if (!iequals_prefix(header, "bearer ")) return "";
  std::string token = header.substr(7);
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  return token;
}

std::string iso_time(double epoch_seconds) {
  // floor rather than truncation keeps the fraction non-negative before 1970: -0.25 becomes second
  // -1 plus .750, printed as 1969-12-31T23:59:59.750Z.
  const double whole = std::floor(epoch_seconds);
  std::time_t secs = static_cast<std::time_t>(whole);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((epoch_seconds - whole) * 1000) % 1000);
  return buf;
}

std::size_t utf8_length(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string loggable_query(const httplib::Request& req) {
  // Only the query string: form fields (which carry tokens and codes) never reach the log.
  auto mark = req.target.find('?');
  if (mark == std::string::npos) return "";
  std::string out;
  std::size_t start = mark + 1;
  // Rebuilds the query pair by pair, dropping empty ones: "code=abc&&limit=5" becomes
  // "code=[hidden]&limit=5". The bound includes size() so that a trailing '&' yields one last
  // empty pair and then the break.
  while (start <= req.target.size()) {
    std::size_t end = req.target.find('&', start);
    std::string pair = req.target.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string name = pair.substr(0, pair.find('='));
    const bool secret =
        name == "code" || name == "token" || name == "access_token" || name == "refresh_token" || name == "state";
    if (!pair.empty()) {
      if (!out.empty()) out += '&';
      out += secret ? name + "=[hidden]" : pair;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace tidora::sandbox

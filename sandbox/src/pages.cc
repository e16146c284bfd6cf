/*
 * Builds complete HTML pages as strings, with no state beyond constant text. consent_page first
 * prepares the links to other accounts and the scope list, then joins them with a form whose
 * hidden inputs carry the whole request, so the POST that follows needs nothing remembered from
 * this page. Text that comes from a caller goes through html_escape just before it enters the
 * markup, so callers must pass it unescaped.
 */
#include "pages.h"

#include <map>

#include "oauth.h"
#include "tidora/html_escape.h"
#include "tidora/percent_encode.h"

namespace tidora::sandbox {
namespace {

// The map is built on the first call and lives until the program ends, so iterators into it stay
// valid for callers.
const std::map<std::string, std::string>& scope_descriptions() {
  static const std::map<std::string, std::string> kDescriptions = {
      {"identity", "Know the sample account's name and when it was created."},
      {"history", "Read the sample account's posts and comments."},
      {"read", "Read posts and comments by their ids."},
      {"edit", "Edit and delete the sample account's comments and submissions."},
      {"save", "Save and unsave posts and comments."},
      {"vote", "Vote on posts and comments."},
      {"mysubreddits", "Know the subreddits the sample account takes part in."},
  };
  return kDescriptions;
}

// Only the value is escaped, so name must be a fixed literal. The value sits inside double quotes,
// so html_escape has to cover that character as well as angle brackets.
std::string hidden(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + html_escape(value) + "\">\n";
}

// Shared by the consent and error pages. The allow and decline rules match the button ids in
// consent_page, so rename them together.
const char* kStyle =
    "body{font-family:system-ui,sans-serif;background:#f4f5f7;color:#1c1c1c;margin:0}"
    "main{max-width:520px;margin:48px auto;background:#fff;border-radius:12px;padding:28px 32px;"
    "box-shadow:0 1px 4px rgba(0,0,0,.12)}"
    ".banner{background:#fff4d6;border:1px solid #e8c465;border-radius:8px;padding:10px 14px;"
    "font-weight:600}"
    "ul{padding-left:20px}button{font-size:16px;padding:10px 22px;border-radius:20px;border:0;"
    "margin-right:12px;cursor:pointer}#allow{background:#006cbd;color:#fff}"
    "#decline{background:#e4e6ea;color:#1c1c1c}code{background:#f0f0f0;padding:1px 4px}";

}  // namespace

std::string consent_page(const ConsentRequest& request, const std::string& user, const std::vector<std::string>& users,
                         bool compact) {
  std::string others;
  // Keeps the account links in the same variant, compact or full, as the page being shown.
  const std::string path = std::string("/api/v1/authorize") + (compact ? ".compact" : "");
  for (const auto& other : users) {
    // With a single account, others stays empty and the whole "Use another" paragraph is left out
    // below.
    if (other == user) continue;
    // Each value is percent-encoded by itself, so an "&" inside state or redirect_uri becomes
    // "%26" and cannot start a new parameter.
    const std::string query =
        "client_id=" + percent_encode(request.client_id) + "&response_type=" + percent_encode(request.response_type) +
        "&state=" + percent_encode(request.state) + "&redirect_uri=" + percent_encode(request.redirect_uri) +
        "&duration=" + percent_encode(request.duration) + "&scope=" + percent_encode(request.scope) +
        "&user=" + percent_encode(other);
    // A second layer of encoding: the query is already valid in a URL, but its "&" separators must
    // still be escaped for the HTML attribute. The browser undoes this layer before following the
    // link.
    others += std::string(others.empty() ? "" : ", ") + "<a class=\"other-account\" href=\"" +
              html_escape(path + "?" + query) + "\">u/" + html_escape(other) + "</a>";
  }
  bool valid = true;
  std::string scopes;
  for (const auto& scope : parse_scopes(request.scope, &valid)) {
    // A scope without an entry here, such as "*", is listed by name with an empty description; the
    // end check keeps the iterator from being dereferenced.
    auto it = scope_descriptions().find(scope);
    scopes += "<li><code>" + html_escape(scope) + "</code> " +
              html_escape(it == scope_descriptions().end() ? "" : it->second) + "</li>\n";
  }
  // Any other duration value shows the one-hour text. That text is fixed and not computed from a
  // token's lifetime, so a change of lifetime needs a change here.
  const bool permanent = request.duration == "permanent";
  // The compact rule follows kStyle because the later of two equally specific CSS rules wins; it
  // overrides the margin and padding of main.
  std::string page =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Tidora sandbox: allow access?</title><style>" +
      std::string(kStyle) + (compact ? "main{margin:12px;padding:18px}" : "") +
      "</style></head>\n<body><main>\n"
      "<p class=\"banner\" id=\"sandbox-banner\">Tidora sandbox: sample data, not your Reddit "
      "account</p>\n"
      "<h1>Allow access to u/" +
      html_escape(user) +
      "?</h1>\n"
      "<p>The app <code>" +
      html_escape(request.client_id) + "</code> asks to use the sample account <strong>u/" + html_escape(user) +
      "</strong> on this local sandbox. Nothing here touches reddit.com.</p>\n"
      "<p>It asks to:</p>\n<ul>\n" +
      scopes + "</ul>\n<p>" + (permanent ? "Access lasts until it is revoked." : "Access lasts one hour.") +
      "</p>\n<form method=\"post\" action=\"/api/v1/authorize" + (compact ? ".compact" : "") + "\">\n" +
      hidden("client_id", request.client_id) + hidden("response_type", request.response_type) +
      hidden("state", request.state) + hidden("redirect_uri", request.redirect_uri) +
      hidden("duration", request.duration) + hidden("scope", request.scope) + hidden("user", user) +
      "<button type=\"submit\" id=\"allow\" name=\"answer\" value=\"allow\">Allow</button>"
      "<button type=\"submit\" id=\"decline\" name=\"answer\" value=\"decline\">Decline</button>\n"
      "</form>\n" +
      (others.empty() ? std::string() : "<p id=\"other-accounts\">Use another sample account: " + others + "</p>\n") +
      "</main></body></html>\n";
  return page;
}

// reason may quote request data, so it is escaped; the rest is constant.
std::string authorize_error_page(const std::string& reason) {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<title>Tidora sandbox: bad request</title><style>" +
         std::string(kStyle) +
         "</style></head>\n<body><main>\n"
         "<p class=\"banner\">Tidora sandbox: sample data, not your Reddit account</p>\n"
         "<h1>Bad request (reddit.com)</h1>\n<p id=\"reason\">" +
         html_escape(reason) +
         "</p>\n<p>The app's sign-in request was refused; nothing was shared.</p>\n"
         "</main></body></html>\n";
}

// retry_after is printed as decimal digits, so it needs no escaping: 12 reads "please wait 12
// second(s)".
std::string whoa_page(int retry_after) {
  const std::string n = std::to_string(retry_after);
  return "<!doctype html>\n<html><head><title>Too Many Requests</title></head><body>\n"
         "<h1>whoa there, pardner!</h1>\n"
         "<p>we're sorry, but you appear to be a bot and we've seen too many requests from you "
         "lately. please wait " +
         n +
         " second(s) and try again. Set a unique and descriptive User-Agent.</p>\n"
         "</body></html>\n";
}

}  // namespace tidora::sandbox

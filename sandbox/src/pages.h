// The HTML pages the sandbox shows a person: the consent page, the authorize error page, and
// the "whoa there, pardner!" page Reddit gives default User-Agents. Every value placed in a page
// is HTML-escaped.
#pragma once

#include <string>
#include <vector>

namespace tidora::sandbox {

struct ConsentRequest {
  std::string client_id;
  std::string response_type;
  std::string state;
  std::string redirect_uri;
  std::string duration;
  std::string scope;  // as requested
};

// The consent page: plainly a sandbox, naming the sample account, with Allow and Decline
// buttons that post the request back to /api/v1/authorize with answer=allow or answer=decline.
// With several sample accounts (`users`), it links to the same page for each of the others.
std::string consent_page(const ConsentRequest& request, const std::string& user, const std::vector<std::string>& users,
                         bool compact);

// The 400 page shown instead of a redirect when the request cannot be trusted (unknown client,
// wrong redirect URI, bad response type or scope, missing state).
std::string authorize_error_page(const std::string& reason);

// Reddit's 429 page for throttled clients.
std::string whoa_page(int retry_after);

}  // namespace tidora::sandbox

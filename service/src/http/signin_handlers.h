// Handlers of the sign-in addresses (both providers) and the browser sign-in. Thin: read the
// request, call the sign-in flow, and turn where it leads into a redirect or a page.
#pragma once

#include <functional>
#include <string>

#include "http/api_server.h"
#include "reddit/reddit_account.h"
#include "signin/signin_flow.h"
#include "store/history_handle.h"

namespace tidora::service::http {

// The page a sign-in ends on, with its title and message filled in (the service folder's template).
using SigninPage = std::function<std::string(const std::string& title, const std::string& message)>;

Reply signin_start(const ApiRequest& req, signin::SigninFlow& signin);
Reply signin_callback(const ApiRequest& req, signin::SigninFlow& signin, const SigninPage& page);
Reply signin_complete(const ApiRequest& req, signin::SigninFlow& signin, const SigninPage& page);

Reply local_browser_status(signin::SigninFlow& signin);
Reply reddit_open_login(const ApiRequest& req, signin::SigninFlow& signin);
Reply reddit_session_status(const ApiRequest& req, reddit::RedditAccount& reddit, signin::SigninFlow& signin,
                            store::HistoryHandle& history);
Reply discord_browser_status();

}  // namespace tidora::service::http

// The sandbox's route groups, each added to the server in one call. Every handler locks the
// World for the whole of its work.
#pragma once

#include <httplib.h>

#include "world.h"
#include "worlds.h"

namespace tidora::sandbox {

// Reddit's auth host: /api/v1/authorize(.compact), /api/v1/access_token, /api/v1/revoke_token.
void add_auth_routes(httplib::Server& server, Worlds& worlds);
// Reddit's API host: /api/v1/me, /user/{name}/…, /api/info, /api/editusertext, /api/del.
void add_api_routes(httplib::Server& server, Worlds& worlds);
// The account's traces on the API host: /user/{name}/upvoted|downvoted|saved|hidden, /api/vote,
// /api/unsave, /api/unhide.
void add_trace_routes(httplib::Server& server, Worlds& worlds);
// Discord under /discord/api/v10.
void add_discord_routes(httplib::Server& server, World& world);
// Test-only inspection under /__sandbox; `?user=NAME` picks a sample account other than the first.
void add_inspection_routes(httplib::Server& server, Worlds& worlds);

}  // namespace tidora::sandbox

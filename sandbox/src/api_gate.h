// The API host's gate, for route groups beside api_routes.cc: a handler wrapped by `route` runs
// behind the User-Agent check, the rate-limit window, the injected faults and the token's scope,
// with the World locked.
#pragma once

#include <functional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "world.h"
#include "worlds.h"

namespace tidora::sandbox {

using ApiHandler = std::function<void(World&, const AccessToken&, const httplib::Request&, httplib::Response&)>;

// The handler behind the gate, asking for `scope`, for the sample account the request's token
// belongs to.
httplib::Server::Handler route(Worlds& worlds, const std::string& scope, ApiHandler handler);

// Sends a read answer, entity-escaped unless the client asked for raw_json=1.
void send_read(const httplib::Request& req, httplib::Response& res, nlohmann::json body);

}  // namespace tidora::sandbox

// Handlers of the verification (/api/verify/...): a run's read-back and the items whose change did
// not hold, "Check again" and what it found. Thin: parse, call the Verifier, serialise.
#pragma once

#include "http/api_server.h"
#include "verify/verifier.h"

namespace tidora::service::http {

Reply verify_run_status(const ApiRequest& req, verify::Verifier& verifier);
Reply verify_run_now(const ApiRequest& req, verify::Verifier& verifier);
Reply verify_run_items(const ApiRequest& req, verify::Verifier& verifier);
Reply check_again_start(verify::Verifier& verifier);
Reply check_again_status(verify::Verifier& verifier);
Reply check_again_items(const ApiRequest& req, verify::Verifier& verifier);

}  // namespace tidora::service::http

// Handlers of the verification (/api/verify/...): a run's read-back and the items whose change did
// not hold, "Check again" and what it found, and the ledger's edit and delete noted for both.
// Thin: parse, call the Verifier, serialise.
#pragma once

#include <string>

#include "core/components_fwd.h"
#include "http/api_server.h"
#include "store/history_handle.h"
#include "store/run_ledger.h"
#include "verify/verifier.h"

namespace tidora::service::reddit {
class RedditAccount;
}
namespace tidora::service::inventory {
class Importer;
}

namespace tidora::service::http {

Reply verify_run_status(const ApiRequest& req, verify::Verifier& verifier);
Reply verify_run_now(const ApiRequest& req, verify::Verifier& verifier);
Reply verify_run_items(const ApiRequest& req, verify::Verifier& verifier);
Reply check_again_start(verify::Verifier& verifier);
Reply check_again_status(verify::Verifier& verifier);
Reply check_again_items(const ApiRequest& req, verify::Verifier& verifier);
// The ledger's edit or delete (ledger_change), with the change noted for verification once Reddit
// accepted it.
// The change goes through the run's own account (its sign-in and pacer).
Reply noted_ledger_change(const ApiRequest& req, store::RunLedger& ledger, reddit::RedditAccounts& accounts,
                          store::HistoryHandle& history, verify::Verifier& verifier, const std::string& what);
// Who is signed in, /api/info through each account's pacer, and the inventory told of items that
// came back.
verify::Verifier::Reddit verifier_reddit(reddit::RedditAccounts& accounts, inventory::Importer& importer);

}  // namespace tidora::service::http

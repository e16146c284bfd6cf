// Handlers of the run ledger (/api/ledger/...): register, claim, pause, finish and stop a run;
// commit an item's saved copy; edit or delete an item on Reddit through the ledger, which checks
// that the change may be sent and records its outcome; read runs and their items. Thin: parse,
// call the ledger (and Reddit), serialise.
#pragma once

#include "http/api_server.h"
#include "store/run_ledger.h"

namespace tidora::service::reddit {
class RedditAccount;
}

namespace tidora::service::http {

Reply ledger_register(const ApiRequest& req, store::RunLedger& ledger);
// A run registered in pieces: its start, each piece (its body read in pieces, not as one value),
// and its registration once every item is in.
Reply ledger_draft_start(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_draft_items(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_draft_register(const ApiRequest& req, store::RunLedger& ledger);
// GET /api/ledger/unfinished?account=reddit-live:NAME: that account's unfinished run (any without it).
Reply ledger_unfinished(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_recent(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_head(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_items(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_claim(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_pause(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_finish(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_stop(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_copy(const ApiRequest& req, store::RunLedger& ledger);
Reply ledger_outcome(const ApiRequest& req, store::RunLedger& ledger);
// `what` is "edit" or "delete".
Reply ledger_change(const ApiRequest& req, store::RunLedger& ledger, reddit::RedditAccount& reddit,
                    const std::string& what);

}  // namespace tidora::service::http

// Handlers of the run ledger (/api/ledger/...): register, claim, pause, finish and stop a run;
// commit an item's saved copy; edit or delete an item on Reddit (one call to the ItemChanger, which
// goes through the ledger, Reddit and the verifier); read runs and their items. Thin: parse, call
// the ledger or the ItemChanger, serialise.
#pragma once

#include "actions/item_change.h"
#include "http/api_server.h"
#include "ledger/run_ledger.h"

namespace tidora::service::http {

Reply ledger_register(const ApiRequest& req, ledger::RunLedger& ledger);
// A run registered in pieces: its start, each piece (its body read in pieces, not as one value),
// and its registration once every item is in.
Reply ledger_draft_start(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_draft_items(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_draft_register(const ApiRequest& req, ledger::RunLedger& ledger);
// GET /api/ledger/unfinished?account=reddit-live:NAME: that account's unfinished run (any without it).
Reply ledger_unfinished(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_recent(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_head(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_items(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_claim(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_pause(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_finish(const ApiRequest& req, ledger::RunLedger& ledger);
// A preview's items checked up to a position, many at a time: {driver, upto, activeMs} → {run}.
Reply ledger_checked(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_stop(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_copy(const ApiRequest& req, ledger::RunLedger& ledger);
Reply ledger_outcome(const ApiRequest& req, ledger::RunLedger& ledger);
// `what` is "edit" or "delete"; a change already on its way answers 409 with code `in_flight`.
Reply ledger_change(const ApiRequest& req, actions::ItemChanger& changer, const std::string& what);

}  // namespace tidora::service::http

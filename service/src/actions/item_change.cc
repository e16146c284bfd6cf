#include "actions/item_change.h"

#include <optional>

#include "ledger/run_ledger.h"
#include "reddit/reddit_accounts.h"
#include "verify/verifier.h"

namespace tidora::service::actions {

using nlohmann::json;

ItemChanger::ItemChanger(ledger::RunLedger& ledger, reddit::RedditAccounts& accounts, verify::Verifier& verifier)
    : ledger_(ledger), accounts_(accounts), verifier_(verifier) {}

ItemChangeAnswer ItemChanger::change(const ItemChange& c) {
  auto account_id = ledger_.account_of(c.run);
  if (!account_id.is_ok()) return {account_id.status()};
  const std::string prefix = "reddit-live:";
  std::shared_ptr<reddit::RedditAccount> account;
  if (account_id->rfind(prefix, 0) == 0) {
    account = accounts_.find(account_id->substr(prefix.size()));
    if (!account) account = accounts_.signed_out();  // never another account's sign-in
  } else {
    account = accounts_.current();  // a run of no live account (the page's sample data)
  }
  ItemChangeAnswer answer = send(c, *account);
  if (!answer.result.is_ok()) return answer;
  const std::string state = answer.result->value("state", std::string());
  if (state != "replaced" && state != "deleted") return answer;
  // An undone trace is read back by its run's verification alone: the thing under it stays, so it
  // is not among the changed items that "Check again" looks for.
  if (answer.result->contains("trace")) return answer;
  std::optional<std::string> text;
  if (c.what == "edit") text = c.text;
  verifier_.note_change(c.run, c.position, answer.result->value("thingId", std::string()), state == "deleted", text,
                        account->username().value_or(""));
  return answer;
}

ItemChangeAnswer ItemChanger::send(const ItemChange& c, reddit::RedditAccount& reddit) {
  auto change = ledger_.begin_change(c.run, c.position, c.driver, c.what, c.replacement_in_place);
  if (!change.is_ok()) return {change.status()};
  if (change->in_flight) {
    return {Status::error(ErrorKind::kConflict,
                          "A change of this item is already on its way to Reddit; Tidora did not send it twice."),
            true};
  }
  // A step done before a crash is not sent again (the item may be deleted on Reddit by now), and
  // the page that did not hear its answer goes on.
  if (change->already_done) {
    return {json{{"ok", true}, {"thingId", change->item_id}, {"state", change->state}, {"alreadyDone", true}}};
  }
  // Whatever happens below (an exception included), the item is not left held.
  struct Held {
    ledger::RunLedger& ledger;
    std::int64_t run, position;
    bool ended = false;
    ~Held() {
      if (!ended) ledger.abandon_change(run, position);
    }
  } held_item{ledger_, c.run, c.position};
  auto end = [&](const Status& outcome) {
    held_item.ended = true;
    return ledger_.end_change(c.run, c.position, c.what, outcome, c.active_ms);
  };
  Result<json> result = json{{"ok", true}, {"thingId", change->item_id}, {"readBack", true}};
  bool read_back = false;
  // An earlier send of this change got no answer: Reddit may already hold it, so it is read first
  // and only a change Reddit does not hold is sent.
  // A trace's one change is its undo (kept as the item's delete): the thing is other people's
  // content as often as not, so nothing else is ever sent for it.
  const bool trace = !change->trace.empty();
  if (change->read_back_first) {
    Result<bool> held =
        trace ? reddit.trace_held(change->trace, change->thing) : reddit.applied(c.what, change->item_id, c.text);
    if (trace && held.is_ok()) held = !*held;  // undone when Reddit no longer holds it
    if (!held.is_ok()) {
      Status unknown = held.status().kind() == ErrorKind::kBadInput || held.status().kind() == ErrorKind::kUnauthorized
                           ? held.status()
                           : Status::error(ErrorKind::kNoAnswer, "Tidora could not read " + change->item_id +
                                                                     " back from Reddit to learn whether its earlier " +
                                                                     c.what + " went through, so it sent nothing (" +
                                                                     held.status().message() + ").");
      if (unknown.kind() == ErrorKind::kNoAnswer) {
        auto recorded = end(unknown);
        if (!recorded.is_ok()) return {recorded.status()};
      }
      return {unknown};
    }
    read_back = *held;
  }
  if (!read_back) {
    reddit.expect_run_requests(change->requests_left);
    result = trace              ? reddit.clear_trace(change->trace, change->thing)
             : c.what == "edit" ? reddit.edit(change->item_id, c.text)
                                : reddit.remove(change->item_id);
  }
  if (trace && result.is_ok()) (*result)["trace"] = change->trace;
  auto recorded = end(result.is_ok() ? Status::ok() : result.status());
  if (!result.is_ok()) return {result.status()};
  if (!recorded.is_ok()) return {recorded.status()};
  (*result)["state"] = (*recorded)["state"];
  return {result};
}

}  // namespace tidora::service::actions

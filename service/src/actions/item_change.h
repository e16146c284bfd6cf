// ItemChanger: one item of a ledger run changed on Reddit, as one call. The ledger checks that the
// step may be sent and marks it on its way; Reddit is written (or, when an earlier send got no
// answer, read first so a change it already holds is not sent twice); the ledger records how it
// went; and a change Reddit accepted is noted for the verifier, which reads it back once the run
// ends. The HTTP handler only checks the members and serialises the answer. Thread-safe as its
// parts are.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/status.h"

namespace tidora::service::ledger {
class RunLedger;
}
namespace tidora::service::reddit {
class RedditAccount;
class RedditAccounts;
}  // namespace tidora::service::reddit
namespace tidora::service::verify {
class Verifier;
}

namespace tidora::service::actions {

struct ItemChange {
  std::int64_t run = 0, position = 0, active_ms = 0;
  std::string driver;
  std::string what;  // "edit" or "delete"
  std::string text;  // what an edit writes
  // The page leaves out the edit of a replace-then-delete run when the item's text already is the
  // replacement; without it, a delete before the edit is refused.
  bool replacement_in_place = false;
};

struct ItemChangeAnswer {
  // {ok, thingId, state} with Reddit's own answer, `readBack` when an earlier send was found to
  // hold, `alreadyDone` when the step was recorded before a crash; or why it was not done.
  Result<nlohmann::json> result = nlohmann::json::object();
  // Refused because a change of this item is already on its way to Reddit (`result` says so).
  bool in_flight = false;
};

class ItemChanger {
 public:
  // Each change goes through its run's own account (its sign-in and pacer), whichever account the
  // page shows; a run of an account not signed in is answered as any signed-out request.
  ItemChanger(ledger::RunLedger& ledger, reddit::RedditAccounts& accounts, verify::Verifier& verifier);

  ItemChangeAnswer change(const ItemChange& change);

 private:
  // The ledger's and Reddit's part, from the step's check to its recorded outcome.
  ItemChangeAnswer send(const ItemChange& change, reddit::RedditAccount& reddit);

  ledger::RunLedger& ledger_;
  reddit::RedditAccounts& accounts_;
  verify::Verifier& verifier_;
};

}  // namespace tidora::service::actions

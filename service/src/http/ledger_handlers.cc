#include "http/ledger_handlers.h"

#include <httplib.h>

#include "http/query.h"
#include "reddit/reddit_account.h"

namespace tidora::service::http {
namespace {

using nlohmann::json;

// A run id or item position captured from the path (digits only, by the route's pattern).
Result<std::int64_t> path_number(const ApiRequest& req, size_t index) {
  std::string text = req.match(index);
  if (text.empty() || text.size() > 15)
    return Status::error(ErrorKind::kNotFound, "There is no such run or item in the ledger.");
  return std::stoll(text);
}

Result<std::int64_t> active_ms(const ApiRequest& req) {
  auto it = req.body.find("activeMs");
  if (it == req.body.end() || it->is_null()) return std::int64_t{0};
  if (!it->is_number() || it->get<double>() < 0) return bad_input("`activeMs` must be a number of milliseconds.");
  return static_cast<std::int64_t>(it->get<double>());
}

// The run and item named by the path, the driver and the active time, checked together.
struct Step {
  std::int64_t run = 0, position = 0, active_ms = 0;
  std::string driver;
};

Result<Step> step_of(const ApiRequest& req, bool has_item) {
  Step s;
  auto run = path_number(req, 1);
  if (!run.is_ok()) return run.status();
  s.run = *run;
  if (has_item) {
    auto position = path_number(req, 2);
    if (!position.is_ok()) return position.status();
    s.position = *position;
  }
  auto driver = text_member(req, "driver");
  if (!driver.is_ok()) return driver.status();
  s.driver = *driver;
  auto ms = active_ms(req);
  if (!ms.is_ok()) return ms.status();
  s.active_ms = *ms;
  return s;
}

}  // namespace

Reply ledger_register(const ApiRequest& req, store::RunLedger& ledger) {
  return Reply::of(ledger.register_run(req.http.body));
}

Reply ledger_draft_start(const ApiRequest& req, store::RunLedger& ledger) {
  return Reply::of(ledger.start_draft(req.body));
}

Reply ledger_draft_items(const ApiRequest& req, store::RunLedger& ledger) {
  auto draft = path_number(req, 1);
  if (!draft.is_ok()) return Reply::error(draft.status());
  return Reply::of(ledger.add_to_draft(*draft, req.http.body));
}

Reply ledger_draft_register(const ApiRequest& req, store::RunLedger& ledger) {
  auto draft = path_number(req, 1);
  if (!draft.is_ok()) return Reply::error(draft.status());
  return Reply::of(ledger.register_draft(*draft));
}

Reply ledger_unfinished(const ApiRequest& req, store::RunLedger& ledger) {
  return Reply::of(ledger.unfinished(req.param("account")));
}

Reply ledger_recent(const ApiRequest& req, store::RunLedger& ledger) {
  auto limit = int_param(req, "limit", 20, 1, 200);
  if (!limit.is_ok()) return Reply::error(limit.status());
  return Reply::of(ledger.recent(*limit));
}

Reply ledger_head(const ApiRequest& req, store::RunLedger& ledger) {
  auto run = path_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  auto head = ledger.head(*run);
  if (!head.is_ok()) return Reply::error(head.status());
  return Reply::of(json{{"run", std::move(*head)}});
}

Reply ledger_items(const ApiRequest& req, store::RunLedger& ledger) {
  auto run = path_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  auto from = int_param(req, "from", 0, 0, 2000000000);
  if (!from.is_ok()) return Reply::error(from.status());
  auto limit = int_param(req, "limit", 500, 1, store::RunLedger::kMaxItemsPage);
  if (!limit.is_ok()) return Reply::error(limit.status());
  std::string which = req.has_param("which") ? req.param("which") : "all";
  return Reply::of(ledger.items(*run, which, *from, *limit));
}

Reply ledger_claim(const ApiRequest& req, store::RunLedger& ledger) {
  auto run = path_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  return Reply::of(ledger.claim(*run));
}

Reply ledger_pause(const ApiRequest& req, store::RunLedger& ledger) {
  auto s = step_of(req, false);
  if (!s.is_ok()) return Reply::error(s.status());
  return Reply::of(ledger.pause(s->run, s->driver, s->active_ms));
}

Reply ledger_finish(const ApiRequest& req, store::RunLedger& ledger) {
  auto s = step_of(req, false);
  if (!s.is_ok()) return Reply::error(s.status());
  json summary = req.body.value("summary", json::object());
  json logs = req.body.value("logs", json::array());
  return Reply::of(ledger.finish(s->run, s->driver, s->active_ms, summary, logs));
}

Reply ledger_stop(const ApiRequest& req, store::RunLedger& ledger) {
  auto run = path_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  return Reply::of(ledger.stop(*run));
}

Reply ledger_copy(const ApiRequest& req, store::RunLedger& ledger) {
  auto s = step_of(req, true);
  if (!s.is_ok()) return Reply::error(s.status());
  auto out = ledger.save_copy(s->run, s->position, s->driver, req.body.value("record", json()), s->active_ms);
  if (out.is_ok() || out.status().kind() != ErrorKind::kInternal) return Reply::of(out);
  // The disk or the database refused the write: the page pauses before changing the item.
  Reply reply = Reply::error(out.status());
  reply.status = 507;
  reply.json["code"] = "copy_not_saved";
  return reply;
}

Reply ledger_outcome(const ApiRequest& req, store::RunLedger& ledger) {
  auto s = step_of(req, true);
  if (!s.is_ok()) return Reply::error(s.status());
  auto outcome = text_member(req, "outcome");
  if (!outcome.is_ok()) return Reply::error(outcome.status());
  store::ItemStep step;
  if (*outcome == "replaced")
    step = store::ItemStep::kReplaced;
  else if (*outcome == "deleted")
    step = store::ItemStep::kDeleted;
  else if (*outcome == "skipped")
    step = store::ItemStep::kSkipped;
  else if (*outcome == "failed")
    step = store::ItemStep::kFailed;
  else
    return Reply::error(bad_input("`outcome` must be replaced, deleted, skipped or failed, not \"" + *outcome + "\"."));
  std::string reason = req.body.value("reason", std::string());
  bool transient = req.body.value("transient", false);
  return Reply::of(ledger.record_step(s->run, s->position, s->driver, step, reason, transient, s->active_ms));
}

Reply ledger_change(const ApiRequest& req, store::RunLedger& ledger, reddit::RedditAccount& reddit,
                    const std::string& what) {
  auto s = step_of(req, true);
  if (!s.is_ok()) return Reply::error(s.status());
  std::string text;
  if (what == "edit") {
    auto t = text_member(req, "text");
    if (!t.is_ok()) return Reply::error(t.status());
    text = *t;
  }
  // The page says so when it leaves out the edit of a replace-then-delete run because the item's
  // text already is the replacement; without it, a delete before the edit is refused.
  auto in_place = req.body.find("replacementInPlace");
  if (in_place != req.body.end() && !in_place->is_boolean())
    return Reply::error(bad_input("`replacementInPlace` must be true or false."));
  bool replacement_in_place = what == "delete" && in_place != req.body.end() && in_place->get<bool>();
  auto change = ledger.begin_change(s->run, s->position, s->driver, what, replacement_in_place);
  if (!change.is_ok()) return Reply::error(change.status());
  if (change->in_flight) {
    Reply busy = Reply::error(Status::error(
        ErrorKind::kConflict, "A change of this item is already on its way to Reddit; Tidora did not send it twice."));
    busy.json["code"] = "in_flight";
    return busy;
  }
  // A step done before a crash is not sent again (the item may be deleted on Reddit by now), and
  // the page that did not hear its answer goes on.
  if (change->already_done) {
    return Reply::of(json{{"ok", true}, {"thingId", change->item_id}, {"state", change->state}, {"alreadyDone", true}});
  }
  // An earlier send of this change got no answer: Reddit may already hold it, so it is read first
  // and only a change Reddit does not hold is sent.
  // Whatever happens below (an exception included), the item is not left held.
  struct Held {
    store::RunLedger& ledger;
    std::int64_t run, position;
    bool ended = false;
    ~Held() {
      if (!ended) ledger.abandon_change(run, position);
    }
  } held_item{ledger, s->run, s->position};
  auto end = [&](const Status& outcome) {
    held_item.ended = true;
    return ledger.end_change(s->run, s->position, what, outcome, s->active_ms);
  };
  Result<json> result = json{{"ok", true}, {"thingId", change->item_id}, {"readBack", true}};
  bool read_back = false;
  if (change->read_back_first) {
    auto held = reddit.applied(what, change->item_id, text);
    if (!held.is_ok()) {
      Status unknown = held.status().kind() == ErrorKind::kBadInput || held.status().kind() == ErrorKind::kUnauthorized
                           ? held.status()
                           : Status::error(ErrorKind::kNoAnswer, "Tidora could not read " + change->item_id +
                                                                     " back from Reddit to learn whether its earlier " +
                                                                     what + " went through, so it sent nothing (" +
                                                                     held.status().message() + ").");
      if (unknown.kind() == ErrorKind::kNoAnswer) {
        auto recorded = end(unknown);
        if (!recorded.is_ok()) return Reply::error(recorded.status());
      }
      return Reply::error(unknown);
    }
    read_back = *held;
  }
  if (!read_back) {
    reddit.expect_run_requests(change->requests_left);
    result = what == "edit" ? reddit.edit(change->item_id, text) : reddit.remove(change->item_id);
  }
  auto recorded = end(result.is_ok() ? Status::ok() : result.status());
  if (!result.is_ok()) return Reply::error(result.status());
  if (!recorded.is_ok()) return Reply::error(recorded.status());
  (*result)["state"] = (*recorded)["state"];
  return Reply::of(result);
}

}  // namespace tidora::service::http

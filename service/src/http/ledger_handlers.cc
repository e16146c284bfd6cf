/*
 * Turns ledger requests into calls on the run ledger, or on the item changer for an edit or a
 * delete. Numbers come from the path, and the steps of a driven run also share `step_of`, which
 * gathers run, driver, active time and, where the route names one, the item position. Input is
 * checked before the ledger or changer is called, so a refused request changes nothing there. Two
 * answers get an extra `code` member so that the page can tell them from ordinary errors: a copy
 * that could not be saved and a change still in flight.
 */
#include "http/ledger_handlers.h"

#include <httplib.h>

#include "http/query.h"

namespace tidora::service::http {
namespace {

using nlohmann::json;

// A run id or item position captured from the path (digits only, by the route's pattern).
Result<std::int64_t> ledger_number(const ApiRequest& req, size_t index) {
  // A number too long to be an id is answered as not found, not as bad input.
  return path_number(req, index, Status::error(ErrorKind::kNotFound, "There is no such run or item in the ledger."));
}

// Absent and null both count as zero, so a caller without a timer can leave the member out. A
// fraction is cut off: 1500.9 becomes 1500. Negative numbers and texts are refused.
Result<std::int64_t> active_ms(const ApiRequest& req) {
  auto it = req.body.find("activeMs");
  if (it == req.body.end() || it->is_null()) return std::int64_t{0};
  if (!it->is_number() || it->get<double>() < 0) return bad_input("`activeMs` must be a number of milliseconds.");
  return static_cast<std::int64_t>(it->get<double>());
}

// The run and item named by the path, the driver and the active time, checked together.
struct Step {
  // `position` stays 0 for steps that concern the whole run, so it means something only when
  // `step_of` was called with `has_item`.
  std::int64_t run = 0, position = 0, active_ms = 0;
  std::string driver;
};

// `has_item` must match the route: it reads a second capture from the path. The checks run in a
// fixed order (run, position, driver, active time), and the first failure is the one reported.
Result<Step> step_of(const ApiRequest& req, bool has_item) {
  Step s;
  auto run = ledger_number(req, 1);
  if (!run.is_ok()) return run.status();
  s.run = *run;
  if (has_item) {
    auto position = ledger_number(req, 2);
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

// Passes the raw body text on, so the ledger does the parsing.
Reply ledger_register(const ApiRequest& req, ledger::RunLedger& ledger) {
  return Reply::of(ledger.register_run(req.http.body));
}

// Uses the parsed body, unlike the pieces that follow it, which are handed over as raw text.
Reply ledger_draft_start(const ApiRequest& req, ledger::RunLedger& ledger) {
  return Reply::of(ledger.start_draft(req.body));
}

// The path's number is the draft's id here, not a run's.
Reply ledger_draft_items(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto draft = ledger_number(req, 1);
  if (!draft.is_ok()) return Reply::error(draft.status());
  return Reply::of(ledger.add_to_draft(*draft, req.http.body));
}

// Needs nothing but the draft id; the items were handed over by the earlier calls.
Reply ledger_draft_register(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto draft = ledger_number(req, 1);
  if (!draft.is_ok()) return Reply::error(draft.status());
  return Reply::of(ledger.register_draft(*draft));
}

Reply ledger_unfinished(const ApiRequest& req, ledger::RunLedger& ledger) {
  return Reply::of(ledger.unfinished(req.param("account")));
}

// Twenty runs by default; `limit=500` is clamped to 200.
Reply ledger_recent(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto limit = int_param(req, "limit", 20, 1, 200);
  if (!limit.is_ok()) return Reply::error(limit.status());
  return Reply::of(ledger.recent(*limit));
}

// The head is wrapped in a `run` member, so it needs its own error check before the move out of
// the result.
Reply ledger_head(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto run = ledger_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  auto head = ledger.head(*run);
  if (!head.is_ok()) return Reply::error(head.status());
  return Reply::of(json{{"run", std::move(*head)}});
}

Reply ledger_items(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto run = ledger_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  // The upper bound of two thousand million still fits an `int`, which is what `int_param`
  // returns.
  auto from = int_param(req, "from", 0, 0, 2000000000);
  if (!from.is_ok()) return Reply::error(from.status());
  auto limit = int_param(req, "limit", 500, 1, ledger::RunLedger::kMaxItemsPage);
  if (!limit.is_ok()) return Reply::error(limit.status());
  // `which` is passed on unchecked by this handler, with "all" standing in when the parameter is
  // absent.
  std::string which = req.has_param("which") ? req.param("which") : "all";
  return Reply::of(ledger.items(*run, which, *from, *limit));
}

// Reads only the run id. The steps that go through `step_of` must name a driver as well; a claim
// does not.
Reply ledger_claim(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto run = ledger_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  return Reply::of(ledger.claim(*run));
}

Reply ledger_pause(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto s = step_of(req, false);
  if (!s.is_ok()) return Reply::error(s.status());
  return Reply::of(ledger.pause(s->run, s->driver, s->active_ms));
}

// `step_of` has already found `driver` in the body, which proves the body is an object, so looking
// up the optional members with `value` cannot fail on its type. Defaults apply only to absent
// members: an explicit null is passed on as null.
Reply ledger_finish(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto s = step_of(req, false);
  if (!s.is_ok()) return Reply::error(s.status());
  json summary = req.body.value("summary", json::object());
  json logs = req.body.value("logs", json::array());
  return Reply::of(ledger.finish(s->run, s->driver, s->active_ms, summary, logs));
}

Reply ledger_checked(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto s = step_of(req, false);
  if (!s.is_ok()) return Reply::error(s.status());
  // Only a JSON integer passes: 12 is accepted, while 12.0 and "12" are refused.
  auto upto = req.body.find("upto");
  if (upto == req.body.end() || !upto->is_number_integer())
    return Reply::error(bad_input("`upto` must be a position of the run."));
  return Reply::of(ledger.check_items(s->run, s->driver, upto->get<std::int64_t>(), s->active_ms));
}

// Like a claim, a stop names no driver and reports no active time.
Reply ledger_stop(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto run = ledger_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  return Reply::of(ledger.stop(*run));
}

// An absent `record` reaches the ledger as null. Errors other than an internal one, such as bad
// input, keep their usual status.
Reply ledger_copy(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto s = step_of(req, true);
  if (!s.is_ok()) return Reply::error(s.status());
  auto out = ledger.save_copy(s->run, s->position, s->driver, req.body.value("record", json()), s->active_ms);
  if (out.is_ok() || out.status().kind() != ErrorKind::kInternal) return Reply::of(out);
  // The disk or the database refused the write: the page pauses before changing the item.
  Reply reply = Reply::error(out.status());
  // Set after `Reply::error` has filled the reply, so the error's own text stays and only the
  // status and the code are changed.
  reply.status = 507;
  reply.json["code"] = "copy_not_saved";
  return reply;
}

Reply ledger_outcome(const ApiRequest& req, ledger::RunLedger& ledger) {
  auto s = step_of(req, true);
  if (!s.is_ok()) return Reply::error(s.status());
  auto outcome = text_member(req, "outcome");
  if (!outcome.is_ok()) return Reply::error(outcome.status());
  // `step` has no value until a branch below sets it; the last branch returns, so an unknown
  // outcome never reaches the ledger.
  ledger::ItemStep step;
  if (*outcome == "replaced")
    step = ledger::ItemStep::kReplaced;
  else if (*outcome == "deleted")
    step = ledger::ItemStep::kDeleted;
  else if (*outcome == "skipped")
    step = ledger::ItemStep::kSkipped;
  else if (*outcome == "failed")
    step = ledger::ItemStep::kFailed;
  else
    return Reply::error(bad_input("`outcome` must be replaced, deleted, skipped or failed, not \"" + *outcome + "\"."));
  // Both members are optional: no reason is an empty text, and a failure counts as lasting unless
  // `transient` says otherwise.
  std::string reason = req.body.value("reason", std::string());
  bool transient = req.body.value("transient", false);
  return Reply::of(ledger.record_step(s->run, s->position, s->driver, step, reason, transient, s->active_ms));
}

// `what` comes from the caller rather than from the body. The fields are gathered into one
// `ItemChange`, and the changer is called once, after every check.
Reply ledger_change(const ApiRequest& req, actions::ItemChanger& changer, const std::string& what) {
  auto s = step_of(req, true);
  if (!s.is_ok()) return Reply::error(s.status());
  actions::ItemChange change;
  change.run = s->run;
  change.position = s->position;
  change.active_ms = s->active_ms;
  change.driver = s->driver;
  change.what = what;
  // The new text is required for an edit only; a delete ignores a `text` member.
  if (what == "edit") {
    auto text = text_member(req, "text");
    if (!text.is_ok()) return Reply::error(text.status());
    change.text = *text;
  }
  // The type is checked for edits too, and null is refused because it is not a boolean.
  auto in_place = req.body.find("replacementInPlace");
  if (in_place != req.body.end() && !in_place->is_boolean())
    return Reply::error(bad_input("`replacementInPlace` must be true or false."));
  // True only for a delete that says so: an edit sending true still gets false. The type check
  // above is what lets `get<bool>` run without throwing.
  change.replacement_in_place = what == "delete" && in_place != req.body.end() && in_place->get<bool>();
  auto answer = changer.change(change);
  // `in_flight` is tested before the result is used, because that case needs the `code` member
  // added to its error.
  if (!answer.in_flight) return Reply::of(answer.result);
  Reply busy = Reply::error(answer.result.status());
  busy.json["code"] = "in_flight";
  return busy;
}

}  // namespace tidora::service::http

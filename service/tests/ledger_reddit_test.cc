// Edits and deletes through the run ledger against the sandbox: each names its run and item, is
// sent only once the item's copy is committed, touches exactly that item, and leaves its outcome
// (with Reddit's reason when refused) in the ledger.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/reddit_fixture.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

const char* kText = "Removed by Tidora.";

json ledger_job(const json& first, const std::string& action, bool copies = true) {
  return {{"id", "job-" + action},    {"action", action},
          {"dryRun", false},          {"archiveFirst", copies},
          {"replacementText", kText}, {"filters", {{"service", "reddit"}, {"accountId", first["accountId"]}}}};
}

class LedgerRedditTest : public RedditFixture {
 protected:
  json comments(size_t count) { return signed_in_comments(count); }
  // Registers a run over `items`; remembers its path and driver.
  void register_run(const json& items, const std::string& action, bool copies = true) {
    auto reg =
        service_->post_json("/api/ledger/runs", {{"job", ledger_job(items[0], action, copies)}, {"items", items}});
    ASSERT_EQ(reg.status, 200) << reg.text;
    run_ = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
    driver_ = reg.body["driver"];
  }
  // One step of the item at `position`: copy, edit, delete, inPlaceDelete (a delete whose text is
  // said to be the replacement already), or an outcome (failed, skipped, deleted).
  Answer step(int position, const std::string& what, const json& item) {
    std::string at = run_ + "/items/" + std::to_string(position) + "/";
    if (what == "copy") {
      return service_->post_json(
          at + "copy",
          {{"driver", driver_}, {"record", {{"id", "archive-" + item["id"].get<std::string>()}, {"item", item}}}});
    }
    if (what == "edit") return service_->post_json(at + "edit", {{"driver", driver_}, {"text", kText}});
    if (what == "delete") return service_->post_json(at + "delete", {{"driver", driver_}});
    if (what == "inPlaceDelete")
      return service_->post_json(at + "delete", {{"driver", driver_}, {"replacementInPlace", true}});
    return service_->post_json(at + "outcome", {{"driver", driver_}, {"outcome", what}, {"reason", "because"}});
  }
  // Writes the sandbox logged for the item: {edits, deletes}.
  std::pair<int, int> writes_of(const std::string& name) {
    int edits = 0, deletes = 0;
    for (const auto& r : sandbox_get("/__sandbox/requests").body) {
      if (r.value("thing", "") != name) continue;
      if (r.value("path", "") == "/api/editusertext") ++edits;
      if (r.value("path", "") == "/api/del") ++deletes;
    }
    return {edits, deletes};
  }

  std::string run_, driver_;
};

// Every step asked of an item in every state it can stand in, in a replace-then-delete run that
// saves copies: what the ledger answers, where the item stands after, and whether Reddit was
// written to. Each cell gets an item of its own, brought to its state by real steps first.
TEST_F(LedgerRedditTest, EachStepIsAnsweredByWhereItsItemStands) {
  start(roomy());
  struct Cell {
    const char* state;  // how the item got there: the steps before
    std::vector<const char*> before;
    const char* step;
    int status;
    const char* answer;  // "sent", "alreadyDone", or the words of a refusal
    const char* after;   // the item's state afterwards
  };
  const std::vector<const char*> kCopied = {"copy"}, kReplaced = {"copy", "edit"},
                                 kDeleted = {"copy", "edit", "delete"}, kSkipped = {"copy", "skipped"},
                                 kFailedAfterEdit = {"copy", "edit", "failed"};
  std::vector<Cell> cells = {
      {"waiting", {}, "copy", 200, "sent", "copied"},
      {"waiting", {}, "edit", 409, "No saved copy", "waiting"},
      {"waiting", {}, "delete", 409, "No saved copy", "waiting"},
      {"waiting", {}, "failed", 200, "sent", "failed"},
      {"copied", kCopied, "copy", 200, "alreadySaved", "copied"},
      {"copied", kCopied, "edit", 200, "sent", "replaced"},
      {"copied", kCopied, "delete", 409, "text is not replaced yet", "copied"},
      {"copied", kCopied, "deleted", 409, "text is not replaced yet", "copied"},
      {"copied", kCopied, "inPlaceDelete", 200, "sent", "deleted"},
      {"replaced", kReplaced, "edit", 200, "alreadyDone", "replaced"},
      {"replaced", kReplaced, "delete", 200, "sent", "deleted"},
      {"deleted", kDeleted, "copy", 200, "alreadySaved", "deleted"},
      {"deleted", kDeleted, "edit", 200, "alreadyDone", "deleted"},
      {"deleted", kDeleted, "delete", 200, "alreadyDone", "deleted"},
      {"deleted", kDeleted, "failed", 409, "already finished", "deleted"},
      {"deleted", kDeleted, "skipped", 409, "already finished", "deleted"},
      {"skipped", kSkipped, "edit", 409, "already finished", "skipped"},
      {"skipped", kSkipped, "delete", 409, "already finished", "skipped"},
      {"skipped", kSkipped, "failed", 409, "already finished", "skipped"},
      {"failed after its edit", kFailedAfterEdit, "edit", 200, "alreadyDone", "failed"},
      {"failed after its edit", kFailedAfterEdit, "delete", 200, "sent", "deleted"},
  };
  json items = comments(cells.size());
  register_run(items, "editDelete");
  for (size_t i = 0; i < cells.size(); ++i) {
    for (const char* s : cells[i].before) ASSERT_EQ(step(static_cast<int>(i), s, items[i]).status, 200) << s;
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    std::string name = items[i]["remoteId"];
    std::string what = std::string(c.state) + " × " + c.step;
    auto writes = writes_of(name);
    auto a = step(static_cast<int>(i), c.step, items[i]);
    EXPECT_EQ(a.status, c.status) << what << ": " << a.text;
    std::string answer = c.answer;
    if (answer == "alreadyDone" || answer == "alreadySaved") {
      EXPECT_EQ(a.body.value(answer, false), true) << what << ": " << a.text;
    } else if (answer != "sent") {
      EXPECT_NE(a.body.value("error", "").find(answer), std::string::npos) << what << ": " << a.text;
    }
    // Only a change that was sent reaches Reddit, once.
    std::string st = c.step;
    bool change = st == "edit" || st == "delete" || st == "inPlaceDelete";
    auto now = writes_of(name);
    int sent = now.first + now.second - writes.first - writes.second;
    EXPECT_EQ(sent, change && answer == "sent" ? 1 : 0) << what;
    auto listed = service_->get(run_ + "/items?from=" + std::to_string(i) + "&limit=1").body["items"][0];
    EXPECT_EQ(listed["state"], c.after) << what;
  }
  // The run's counters and the account's totals agree with the items, whatever was refused.
  auto head = service_->get(run_).body["run"];
  std::map<std::string, int> states;
  auto listed = service_->get(run_ + "/items?limit=100");
  for (const auto& it : listed.body["items"]) states[it["state"].get<std::string>()]++;
  for (const char* s : {"waiting", "copied", "replaced", "deleted", "skipped", "failed"})
    EXPECT_EQ(head["counts"][s], states[s]) << s;
  auto status = service_->get("/api/reddit/status").body;
  EXPECT_EQ(status["account"].value("deletedCount", -1), states["deleted"]) << status.dump();
}

// Steps a run's action does not take are refused without a request to Reddit, and an unknown run
// is not found whatever the step.
TEST_F(LedgerRedditTest, StepsOutsideTheRunsActionAndUnknownRunsAreRefused) {
  start(roomy());
  json items = comments(2);
  register_run(items, "delete", false);
  auto edit = step(0, "edit", items[0]);
  EXPECT_EQ(edit.status, 409) << edit.text;
  EXPECT_NE(edit.body.value("error", "").find("does not replace text"), std::string::npos) << edit.text;
  auto copy = step(0, "copy", items[0]);
  EXPECT_EQ(copy.status, 409) << copy.text;
  EXPECT_EQ(count_requests("/api/editusertext"), 0);
  ASSERT_EQ(step(1, "delete", items[1]).status, 200);
  run_ = "/api/ledger/runs/999";
  for (const char* s : {"copy", "edit", "delete", "failed"}) {
    auto a = step(0, s, items[0]);
    EXPECT_EQ(a.status, 404) << s << ": " << a.text;
  }
  for (const char* s : {"/pause", "/finish", "/claim", "/stop", ""}) {
    auto a = std::string(s).empty() ? service_->get(run_) : service_->post_json(run_ + s, {{"driver", driver_}});
    EXPECT_EQ(a.status, 404) << s << ": " << a.text;
  }
}

// Two requests for the same change at once (Reddit slow to answer): one is sent, the other is
// refused while it is on its way, and Reddit sees the edit once.
TEST_F(LedgerRedditTest, AChangeAlreadyOnItsWayIsNotSentTwice) {
  start(roomy());
  json items = comments(1);
  register_run(items, "edit", false);
  ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"writeAnswerDelayMs", 2000}}).status, 200);
  std::string name = items[0]["remoteId"];
  Answer first;
  std::thread racer([&] { first = step(0, "edit", items[0]); });
  // The edit is applied at once and answered later: the second request comes in between.
  for (int i = 0; i < 200 && sandbox_item_named(name).value("body", "") != kText; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto second = step(0, "edit", items[0]);
  racer.join();
  EXPECT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(second.status, 409) << second.text;
  EXPECT_EQ(second.body.value("code", ""), "in_flight") << second.text;
  EXPECT_EQ(writes_of(name).first, 1);
  // Once the first is answered, the same request hears it done.
  EXPECT_EQ(step(0, "edit", items[0]).body.value("alreadyDone", false), true);
}

TEST_F(LedgerRedditTest, ChangesGoThroughTheLedgerToExactlyTheirItem) {
  sandbox::Options o;
  o.budget = 100000;
  start(o);
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=100&pages=10");
  ASSERT_EQ(load.status, 200);
  json comment, link;
  for (const auto& item : load.body["items"]) {
    bool self = item["raw"].value("is_self", true);
    if (comment.is_null() && item["type"] == "comment") comment = item;
    if (link.is_null() && item["type"] == "post" && !self) link = item;
  }
  ASSERT_FALSE(comment.is_null() || link.is_null());
  json job = {{"id", "job-r"},
              {"action", "editDelete"},
              {"dryRun", false},
              {"archiveFirst", true},
              {"replacementText", "Removed by Tidora."},
              {"filters", {{"service", "reddit"}, {"accountId", comment["accountId"]}}}};
  auto reg = service_->post_json("/api/ledger/runs", {{"job", job}, {"items", json::array({comment, link})}});
  ASSERT_EQ(reg.status, 200) << reg.text;
  std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  std::string driver = reg.body["driver"];
  auto before = sandbox_items();
  auto copy = [&](int pos, const json& item) {
    return service_->post_json(
        run + "/items/" + std::to_string(pos) + "/copy",
        {{"driver", driver}, {"record", {{"id", "archive-" + item["id"].get<std::string>()}, {"item", item}}}});
  };

  // No copy yet: nothing is sent to Reddit.
  int edits = count_requests("/api/editusertext");
  EXPECT_EQ(service_->post_json(run + "/items/0/edit", {{"driver", driver}, {"text", "Removed by Tidora."}}).status,
            409);
  EXPECT_EQ(count_requests("/api/editusertext"), edits);

  ASSERT_EQ(copy(0, comment).status, 200);
  auto edit = service_->post_json(run + "/items/0/edit", {{"driver", driver}, {"text", "Removed by Tidora."}});
  ASSERT_EQ(edit.status, 200) << edit.text;
  EXPECT_EQ(edit.body["state"], "replaced");
  auto del = service_->post_json(run + "/items/0/delete", {{"driver", driver}});
  ASSERT_EQ(del.status, 200) << del.text;
  EXPECT_EQ(del.body["state"], "deleted");

  ASSERT_EQ(copy(1, link).status, 200);
  auto refused = service_->post_json(run + "/items/1/edit", {{"driver", driver}, {"text", "Removed by Tidora."}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body["code"], "not_editable");

  auto report = service_->get(run + "/items").body["items"];
  EXPECT_EQ(report[0]["state"], "deleted");
  EXPECT_FALSE(report[0]["replacedAt"].is_null());
  EXPECT_EQ(report[1]["state"], "skipped");
  EXPECT_NE(report[1]["reason"].get<std::string>().find("cannot be edited"), std::string::npos);
  // A finished item's steps are not sent again: a page that lost their answers in a crash hears
  // them done, and an item refused for good stays refused.
  int deletes = count_requests("/api/del");
  edits = count_requests("/api/editusertext");
  for (const char* step : {"edit", "delete"}) {
    auto again = service_->post_json(run + "/items/0/" + step, {{"driver", driver}, {"text", "Removed by Tidora."}});
    EXPECT_EQ(again.status, 200) << again.text;
    EXPECT_EQ(again.body["alreadyDone"], true) << again.text;
    EXPECT_EQ(again.body["state"], "deleted");
  }
  EXPECT_EQ(service_->post_json(run + "/items/1/edit", {{"driver", driver}, {"text", "Removed by Tidora."}}).status,
            409);
  EXPECT_EQ(count_requests("/api/del"), deletes);
  EXPECT_EQ(count_requests("/api/editusertext"), edits);

  // Only the comment changed on Reddit.
  auto after = sandbox_items();
  ASSERT_EQ(after.size(), before.size());
  int changed = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) {
      ++changed;
      EXPECT_EQ(after[i]["name"], comment["id"]);
    }
  }
  EXPECT_EQ(changed, 1);
}

// Reddit failing every request while a delete is sent: the answer says Reddit is unavailable (so the
// page waits and tries again), the item stays open with its edit done, and once Reddit answers the delete
// goes through without the edit being sent a second time.
TEST_F(LedgerRedditTest, AnOutageAnswersACodeToWaitOnAndTheResumedItemIsNotEditedTwice) {
  start(roomy());
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=100&pages=10");
  ASSERT_EQ(load.status, 200);
  json comment;
  for (const auto& item : load.body["items"])
    if (comment.is_null() && item["type"] == "comment" && !item["raw"].value("archived", false)) comment = item;
  ASSERT_FALSE(comment.is_null());
  json job = {{"id", "job-o"},
              {"action", "editDelete"},
              {"dryRun", false},
              {"archiveFirst", true},
              {"replacementText", "Removed by Tidora."},
              {"filters", {{"service", "reddit"}, {"accountId", comment["accountId"]}}}};
  auto reg = service_->post_json("/api/ledger/runs", {{"job", job}, {"items", json::array({comment})}});
  ASSERT_EQ(reg.status, 200) << reg.text;
  std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  std::string driver = reg.body["driver"];
  ASSERT_EQ(
      service_
          ->post_json(run + "/items/0/copy", {{"driver", driver}, {"record", {{"id", "archive-o"}, {"item", comment}}}})
          .status,
      200);
  ASSERT_EQ(service_->post_json(run + "/items/0/edit", {{"driver", driver}, {"text", "Removed by Tidora."}}).status,
            200);

  ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"failEvery", 1}}).status, 200);
  auto down = service_->post_json(run + "/items/0/delete", {{"driver", driver}});
  EXPECT_GE(down.status, 500) << down.text;
  std::string code = down.body.value("code", "");
  EXPECT_TRUE(code == "reddit_unavailable" || code == "outcome_unknown") << down.text;
  // Open, with its edit kept done: the failure is one that passes.
  auto held = service_->get(run + "/items?which=open").body["items"][0];
  EXPECT_EQ(held["transient"], true) << held.dump();
  EXPECT_FALSE(held["replacedAt"].is_null()) << held.dump();

  ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"failEvery", 0}}).status, 200);
  for (const char* step : {"edit", "delete"}) {
    auto again = service_->post_json(run + "/items/0/" + step, {{"driver", driver}, {"text", "Removed by Tidora."}});
    EXPECT_EQ(again.status, 200) << step << ": " << again.text;
  }
  EXPECT_EQ(count_requests("/api/editusertext", 200), 1);
  EXPECT_EQ(service_->get(run + "/items").body["items"][0]["state"], "deleted");
}

// Reddit applies each change but its answer is lost (a 504 from its gateway): the service reads
// the item back and records the change done, never sending it again.
TEST_F(LedgerRedditTest, AChangeWhoseAnswerWasLostIsReadBackNotSentAgain) {
  start(roomy());
  json items = comments(3);
  register_run(items, "editDelete", false);
  ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"loseWriteAnswerEvery", 1}}).status, 200);
  for (int i = 0; i < 3; ++i) {
    auto edit = step(i, "edit", items[i]);
    EXPECT_EQ(edit.status, 200) << edit.text;
    EXPECT_EQ(edit.body.value("state", ""), "replaced") << edit.text;
    auto del = step(i, "delete", items[i]);
    EXPECT_EQ(del.status, 200) << del.text;
    EXPECT_EQ(del.body.value("state", ""), "deleted") << del.text;
  }
  EXPECT_EQ(count_requests("/api/editusertext", 504), 3);
  for (const auto& item : items) {
    EXPECT_EQ(writes_of(item["remoteId"]), std::make_pair(1, 1)) << item["remoteId"];
    EXPECT_TRUE(sandbox_item_named(item["remoteId"]).value("deleted", false));
  }
  EXPECT_EQ(service_->get(run_).body["run"]["counts"]["deleted"], 3);
}

// Reddit stalls: an edit the service gave up on (its time limit) lands a moment later, just as the
// item is read back to learn whether it went through. That moment's "not yet" is not taken for
// "never": the item is read once more before anything is sent again, and the edit and the delete
// each go to Reddit once.
TEST_F(LedgerRedditTest, AChangeStillOnItsWayInAStalledRedditIsNotSentAgain) {
  start(roomy(), {{"TIDORA_REDDIT_TIMEOUT_MS", "300"}});
  json items = comments(1);
  register_run(items, "editDelete", false);
  const std::string name = items[0]["remoteId"];
  ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"writeApplyDelayMs", 700}}).status, 200);
  for (const char* what : {"edit", "delete"}) {
    auto answer = step(0, what, items[0]);
    EXPECT_EQ(answer.status, 200) << what << ": " << answer.text;
  }
  ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"writeApplyDelayMs", 0}}).status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a stalled write is logged as it ends
  EXPECT_EQ(writes_of(name), std::make_pair(1, 1)) << "edits and deletes sent to Reddit";
  EXPECT_TRUE(sandbox_item_named(name).value("deleted", false));
  EXPECT_EQ(service_->get(run_ + "/items").body["items"][0]["state"], "deleted");
}

// The service is killed after Reddit applied a change and before it heard the answer (once during
// a delete, once during an edit). After a restart the page takes the run over and does each item
// from its start again: what Reddit already holds is read back and recorded, nothing is sent twice.
TEST_F(LedgerRedditTest, AChangeCutShortByAKillIsReadBackAfterTheRestart) {
  start(roomy());
  json items = comments(2);
  register_run(items, "editDelete", false);
  ASSERT_EQ(step(0, "edit", items[0]).status, 200);
  auto kill_during = [&](int position, const std::string& what, const std::function<bool(const json&)>& applied) {
    ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"writeAnswerDelayMs", 1500}}).status, 200);
    std::thread cut([&] { step(position, what, items[position]); });
    std::string name = items[position]["remoteId"];
    for (int i = 0; i < 500 && !applied(sandbox_item_named(name)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(applied(sandbox_item_named(name))) << what;
    service_->stop(SIGKILL);
    cut.join();
    ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"writeAnswerDelayMs", 0}}).status, 200);
    restart_service();
    sign_in();
    auto claim = service_->post_json(run_ + "/claim", json::object());
    ASSERT_EQ(claim.status, 200) << claim.text;
    driver_ = claim.body["driver"];
  };
  kill_during(0, "delete", [](const json& item) { return item.value("deleted", false); });
  kill_during(1, "edit", [](const json& item) { return item.value("body", "") == kText; });
  for (int i = 0; i < 2; ++i) {
    for (const char* s : {"edit", "delete"}) {
      auto a = step(i, s, items[i]);
      EXPECT_EQ(a.status, 200) << i << " " << s << ": " << a.text;
    }
  }
  // The sandbox logs a write once its (delayed) answer is done, so the cut ones appear late.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  for (const auto& item : items) {
    EXPECT_EQ(writes_of(item["remoteId"]), std::make_pair(1, 1)) << item["remoteId"];
    EXPECT_TRUE(sandbox_item_named(item["remoteId"]).value("deleted", false));
  }
  auto head = service_->get(run_).body["run"];
  EXPECT_EQ(head["counts"]["deleted"], 2) << head.dump();
  EXPECT_EQ(head["done"], 2);
}

}  // namespace
}  // namespace tidora::service::testing

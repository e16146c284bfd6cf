// Loading the history (paging past Reddit's cap), editing and deleting exactly the given item,
// pacing under a small budget, and faults retried, against the sandbox.
#include <gtest/gtest.h>

#include <signal.h>

#include <set>
#include <thread>

#include "tests/reddit_fixture.h"

namespace tidora::service::testing {
namespace {

class RedditItemsTest : public RedditFixture {};

// Checks the service's list against the sandbox's own items. Ten pages of 100 give at most 1000
// from one listing, so a longer result shows that the service drew on more than that listing.
TEST_F(RedditItemsTest, HistoryPagesPastTheCapNewestFirstOnePerItem) {
  start(roomy());
  sign_in();
  auto a = service_->get("/api/reddit/items?limit=100&pages=10&type=all");
  ASSERT_EQ(a.status, 200) << a.text.substr(0, 300);
  const auto& items = a.body["items"];
  EXPECT_GT(items.size(), 1000u) << "the newest-first listing alone stops at 1000";
  EXPECT_EQ(a.body["accountId"], "reddit-live:tidora_sample");
  EXPECT_EQ(a.body["account"]["id"], "reddit-live:tidora_sample");
  std::set<std::string> ids;
  // Timestamps of one fixed width sort as text in time order, and "9999" sorts after the years in
  // use, so the first item passes the comparison.
  std::string previous = "9999";
  for (const auto& item : items) {
    EXPECT_TRUE(ids.insert(item["id"].get<std::string>()).second) << item["id"];
    EXPECT_EQ(item["id"], item["remoteId"]);
    EXPECT_EQ(item["service"], "reddit");
    EXPECT_EQ(item["accountId"], "reddit-live:tidora_sample");
    EXPECT_EQ(item["location"].get<std::string>().rfind("r/", 0), 0u);
    std::string created = item["createdAt"].get<std::string>();
    EXPECT_EQ(created.size(), 24u) << created;  // 2026-01-02T03:04:05.000Z
    EXPECT_LE(created, previous);
    previous = created;
    EXPECT_TRUE(item["raw"].contains("permalink"));
  }
  // Every item is a live item of the account, and the answer says the cap was met.
  std::set<std::string> live;
  for (const auto& i : sandbox_items()) {
    if (!i.value("deleted", false)) live.insert(i["name"].get<std::string>());
  }
  for (const auto& id : ids) EXPECT_TRUE(live.count(id)) << id;
  // The ids are already known to be unique and live, so this bounds what is missing: with 1200
  // live items the load must bring more than 1080.
  EXPECT_GT(items.size(), live.size() * 9 / 10);
  EXPECT_EQ(a.body["capReached"], true);
  EXPECT_TRUE(a.body["note"].is_string());

  // The full load above has already read this listing, so only the difference counts: two pages
  // must cost exactly two requests and bring 200 comments.
  int listed = count_requests("/user/tidora_sample/comments");
  auto comments = service_->get("/api/reddit/items?limit=100&pages=2&type=comment");
  ASSERT_EQ(comments.status, 200);
  EXPECT_EQ(comments.body["items"].size(), 200u);
  for (const auto& item : comments.body["items"]) EXPECT_EQ(item["type"], "comment");
  EXPECT_EQ(count_requests("/user/tidora_sample/comments"), listed + 2);
  // An unknown type and numbers that do not parse are refused with 400 instead of falling back to
  // a default.
  for (const char* bad :
       {"/api/reddit/items?type=message", "/api/reddit/items?limit=lots", "/api/reddit/items?pages=x"}) {
    EXPECT_EQ(service_->get(bad).status, 400) << bad;
  }
}

// A load read in parts: the first items come while Reddit is still being read, and the parts
// together hold exactly the whole answer's items.
TEST_F(RedditItemsTest, AHistoryLoadReadInPartsShowsTheFirstItemsBeforeTheEnd) {
  sandbox::Options o = roomy();
  // Slows each sandbox answer so that the load is still running when the reader asks for its first
  // part.
  o.delay_ms = 40;
  start(o);
  sign_in();
  auto whole = service_->get("/api/reddit/items?limit=100&pages=10&type=all");
  ASSERT_EQ(whole.status, 200);
  Answer summary;
  // The load request stays open until the load ends, so it needs its own thread while this one
  // reads the parts. summary belongs to that thread until join() and is read only afterwards.
  std::thread loader(
      [&] { summary = service_->get("/api/reddit/items?limit=100&pages=10&type=all&loadId=load-test-1"); });
  std::vector<std::string> seen;
  bool first_before_end = false;
  size_t from = 0;
  for (int reads = 0; reads < 500; ++reads) {
    auto part = service_->get("/api/reddit/history-loads/load-test-1?from=" + std::to_string(from) + "&wait=2000");
    ASSERT_EQ(part.status, 200) << part.text.substr(0, 200);
    // Judged once, on the first part that holds items: if that part already says done, nothing was
    // shown early and the flag stays false.
    if (seen.empty() && !part.body["items"].empty()) first_before_end = !part.body["done"].get<bool>();
    for (const auto& item : part.body["items"]) seen.push_back(item["id"]);
    // The service's cursor goes back as the next `from`. A cursor that stood still would repeat
    // items, and one that jumped would lose some; the two comparisons after the loop catch both.
    from = part.body["next"];
    if (part.body["done"].get<bool>()) break;
  }
  loader.join();
  ASSERT_EQ(summary.status, 200) << summary.text.substr(0, 200);
  EXPECT_FALSE(summary.body.contains("items")) << "the parts carried them";
  EXPECT_EQ(summary.body["count"], whole.body["count"]);
  EXPECT_TRUE(first_before_end);
  std::set<std::string> expected;
  for (const auto& item : whole.body["items"]) expected.insert(item["id"]);
  // seen is a vector so that repeats show up in its size; comparing sets alone would hide an item
  // delivered twice.
  EXPECT_EQ(seen.size(), expected.size()) << "each item once";
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);

  EXPECT_EQ(service_->get("/api/reddit/history-loads/never-started?wait=0").status, 404);
  EXPECT_EQ(service_->get("/api/reddit/items?loadId=bad%20id").status, 400);
}

TEST_F(RedditItemsTest, EditAndDeleteTouchExactlyTheGivenItem) {
  start(roomy());
  sign_in();
  ASSERT_EQ(service_->get("/api/reddit/items?limit=100&pages=10").status, 200);
  auto before = sandbox_items();
  auto comment = sandbox_item([](const auto& i) { return i["kind"] == "t1" && !i.value("deleted", false); });
  // Only a self post has text to replace; a link post would be refused, as the next test shows.
  auto self_post = sandbox_item(
      [](const auto& i) { return i["kind"] == "t3" && i.value("is_self", false) && !i.value("deleted", false); });

  for (const auto& thing : {comment["name"], self_post["name"]}) {
    auto edit = service_->post_json("/api/reddit/edit", {{"thingId", thing}, {"text", "Removed by Tidora."}});
    ASSERT_EQ(edit.status, 200) << edit.text;
  }
  // The sandbox keeps a comment's text in "body" and a self post's in "selftext", so the one edit
  // call is checked in both places.
  EXPECT_EQ(sandbox_item_named(comment["name"])["body"], "Removed by Tidora.");
  EXPECT_EQ(sandbox_item_named(self_post["name"])["selftext"], "Removed by Tidora.");
  auto del = service_->post_json("/api/reddit/delete", {{"thingId", comment["name"]}});
  ASSERT_EQ(del.status, 200) << del.text;
  EXPECT_EQ(sandbox_item_named(comment["name"])["deleted"], true);

  // Nothing else changed.
  auto after = sandbox_items();
  ASSERT_EQ(after.size(), before.size());
  int changed = 0;
  // Compares by position, which works because a deleted item keeps its place in the list and is
  // only marked. The comment was edited and deleted but counts once, and the self post makes two.
  for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
  EXPECT_EQ(changed, 2);
}

TEST_F(RedditItemsTest, EditsRedditCanNeverApplyAnswerNotEditableWithoutARequest) {
  start(roomy());
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=100&pages=10");
  ASSERT_EQ(load.status, 200);
  nlohmann::json link;
  for (const auto& item : load.body["items"]) {
    // The default of true means a post without an is_self field is not taken for a link post. The
    // null check keeps the first match.
    if (link.is_null() && item["type"] == "post" && item["raw"].value("is_self", true) == false)
      link = sandbox_item_named(item["id"]);
  }
  ASSERT_FALSE(link.is_null()) << "the history has a link post";
  auto comment = sandbox_item([](const auto& i) { return i["kind"] == "t1" && !i.value("deleted", false); });
  ASSERT_EQ(service_->post_json("/api/reddit/delete", {{"thingId", comment["name"]}}).status, 200);
  // Taken after the setup and before the refused edits, so an unchanged count later proves that
  // the service answered by itself.
  int edits = count_requests("/api/editusertext");

  // Both ids are well formed, so the answer is 422 with a code the caller can act on; the
  // malformed bodies further down get 400.
  for (const auto& thing : {link["name"], comment["name"]}) {
    auto a = service_->post_json("/api/reddit/edit", {{"thingId", thing}, {"text", "Removed by Tidora."}});
    EXPECT_EQ(a.status, 422) << a.text;
    EXPECT_EQ(a.body["code"], "not_editable");
    EXPECT_EQ(a.body.value("error", "").rfind("Reddit refused the edit: ", 0), 0u) << a.text;
  }
  EXPECT_EQ(count_requests("/api/editusertext"), edits);
  auto a = service_->post_json("/api/reddit/edit", {{"thingId", link["name"]}, {"text", "x"}});
  EXPECT_NE(a.body.value("error", "").find(" posts cannot be edited."), std::string::npos) << a.text;

  struct Case {
    const char* what;
    nlohmann::json body;
  };
  // Each body breaks one rule: a missing id, an id without a type prefix, a prefix that is neither
  // comment nor post, text of the wrong type, and empty text.
  for (const auto& c : std::vector<Case>{{"no thing", {{"text", "x"}}},
                                         {"not a fullname", {{"thingId", "abc"}, {"text", "x"}}},
                                         {"account id", {{"thingId", "t2_abc"}, {"text", "x"}}},
                                         {"text a number", {{"thingId", "t1_abc"}, {"text", 5}}},
                                         {"empty text", {{"thingId", "t1_abc"}, {"text", ""}}}}) {
    auto r = service_->post_json("/api/reddit/edit", c.body);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.text;
  }
  // A valid id followed by more text is refused as a whole, not cut down to its valid beginning.
  EXPECT_EQ(service_->post_json("/api/reddit/delete", {{"thingId", "t3_abc; drop"}}).status, 400);
  EXPECT_EQ(count_requests("/api/editusertext"), edits);
}

// A delete sent while the history is loading waits for the load to finish: a deleted item used as
// a page cursor would end Reddit's listing early and silently.
TEST_F(RedditItemsTest, ADeleteWaitsForARunningHistoryLoad) {
  sandbox::Options o = roomy();
  o.delay_ms = 30;
  start(o);
  sign_in();
  auto first = service_->get("/api/reddit/items?limit=100&pages=1&type=comment");
  ASSERT_EQ(first.status, 200);
  // Taken from the first page, so the item is one that the load under test also lists.
  std::string victim = first.body["items"][0]["id"];
  // The wait below ends at the first comment listing in the log, so the listing made to find the
  // victim must not be there any more. The reset is followed by a new sign-in.
  sandbox_post("/__sandbox/reset", nlohmann::json::object());
  sign_in();
  Answer load;
  std::thread loader([&] { load = service_->get("/api/reddit/items?limit=100&pages=10&type=comment"); });
  // The delete must reach the service while the load runs: wait for the load's first page.
  while (count_requests("/user/tidora_sample/comments") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto del = service_->post_json("/api/reddit/delete", {{"thingId", victim}});
  loader.join();
  ASSERT_EQ(load.status, 200);
  ASSERT_EQ(del.status, 200) << del.text;
  auto log = sandbox_get("/__sandbox/requests").body;
  // Positions in the sandbox's log give the order of arrival. If no delete was logged, delete_at
  // stays -1 and the comparison with last_listing fails.
  int last_listing = -1, delete_at = -1;
  for (int i = 0; i < static_cast<int>(log.size()); ++i) {
    if (log[i]["path"] == "/user/tidora_sample/comments") last_listing = i;
    if (log[i]["path"] == "/api/del") delete_at = i;
  }
  EXPECT_GT(last_listing, 0);
  EXPECT_GT(delete_at, last_listing);
  // Ten full pages make 1000 items; a listing cut short by a lost cursor would bring fewer.
  EXPECT_GE(load.body["items"].size(), 1000u) << "the load saw the whole listing";
}

TEST_F(RedditItemsTest, SigtermEndsTheServiceWhileARequestWaitsOutAnEditLimit) {
  sandbox::Options o = roomy();
  // Every edit is told to wait 120 seconds, far longer than the 10 allowed for the stop, so the
  // test passes only if SIGTERM cuts that wait short.
  o.edit_ratelimit_every = 1;
  o.edit_ratelimit_seconds = 120;
  start(o);
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=5&pages=1&type=comment");
  ASSERT_EQ(load.status, 200);
  // The answer is ignored, because the service goes away while this call is open. The thread
  // exists so that the test can send the signal meanwhile.
  std::thread edit([&] {
    service_->post_json("/api/reddit/edit", {{"thingId", load.body["items"][0]["id"]}, {"text", "x"}});
  });
  while (count_requests("/api/editusertext") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The clock starts only once the sandbox has logged the edit, so the time measured is that of
  // the stop.
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(service_->stop(SIGTERM), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  edit.join();
}

TEST_F(RedditItemsTest, FaultsAndRatelimitAnswersAreWaitedOutAndRetried) {
  sandbox::Options o = roomy();
  // Every third request fails and every second edit is rate limited, yet the calls below must
  // still answer 200: the retries have to stay inside the service.
  o.fail_every = 3;
  o.edit_ratelimit_every = 2;
  o.edit_ratelimit_seconds = 1;
  start(o);
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=100&pages=3&type=comment");
  ASSERT_EQ(load.status, 200) << load.text;
  std::vector<std::string> things;
  for (size_t i = 0; i < 4; ++i) things.push_back(load.body["items"][i]["id"]);
  for (const auto& thing : things) {
    auto e = service_->post_json("/api/reddit/edit", {{"thingId", thing}, {"text", "Removed by Tidora."}});
    ASSERT_EQ(e.status, 200) << e.text;
    auto d = service_->post_json("/api/reddit/delete", {{"thingId", thing}});
    ASSERT_EQ(d.status, 200) << d.text;
  }
  for (const auto& thing : things) {
    auto item = sandbox_item_named(thing);
    // The new text is still there on the deleted item, which shows that the edit was applied
    // before the delete.
    EXPECT_EQ(item["body"], "Removed by Tidora.");
    EXPECT_EQ(item["deleted"], true);
  }
  int failures = 0;
  for (const auto& r : sandbox_get("/__sandbox/requests").body) failures += r["status"] == 503 ? 1 : 0;
  // Guards against an empty success: without 503s in the log, the 200 answers above would say
  // nothing about retrying.
  EXPECT_GE(failures, 3);
}

// Whatever the sandbox does wrong, the pacer never sends a request the window has no room for.
TEST_F(RedditItemsTest, ARunUnderASmallBudgetNeverDrawsA429WhateverTheFault) {
  sandbox::Options o;
  // A fault case makes at least 16 requests, 8 edits and 8 deletes, so a budget of 12 in each
  // 2-second window forces the service to wait for a new window.
  o.budget = 12;
  o.window_seconds = 2;
  start(o);
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=100&pages=1&type=comment");
  ASSERT_EQ(load.status, 200) << load.text;
  struct Fault {
    const char* what;
    nlohmann::json faults;
  };
  size_t next = 0;
  for (const auto& f :
       std::vector<Fault>{{"none", nlohmann::json::object()},
                          {"every 4th request a 503", {{"failEvery", 4}}},
                          {"slow answers", {{"delayMs", 150}}},
                          {"RATELIMIT on every 3rd edit", {{"editRatelimitEvery", 3}, {"editRatelimitSeconds", 1}}}}) {
    // Clears the previous case's settings first, so that each case runs with its own fault alone.
    ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"failEvery", 0}, {"delayMs", 0}, {"editRatelimitEvery", 0}}).status,
              200);
    if (!f.faults.empty()) {
      ASSERT_EQ(sandbox_post("/__sandbox/faults", f.faults).status, 200) << f.what;
    }
    // next carries on across the cases, using up 32 different items of the 100 asked for. Starting
    // again at 0 would try to edit items already deleted, which the service refuses.
    for (int i = 0; i < 8; ++i, ++next) {
      std::string thing = load.body["items"][next]["id"];
      auto e = service_->post_json("/api/reddit/edit", {{"thingId", thing}, {"text", "Removed by Tidora."}});
      ASSERT_EQ(e.status, 200) << f.what << ": " << e.text;
      auto d = service_->post_json("/api/reddit/delete", {{"thingId", thing}});
      ASSERT_EQ(d.status, 200) << f.what << ": " << d.text;
    }
    // Rate-limited edits are not logged as 429, so a 429 here can only mean a request beyond the
    // window's budget. The log covers all cases so far, and the first one to fail is the one to
    // look at.
    EXPECT_EQ(count_requests("/api/editusertext", 429) + count_requests("/api/del", 429), 0) << f.what;
  }
  // Four cases of 8 items make 32: each delete succeeded exactly once, however often it had to be
  // sent.
  EXPECT_EQ(count_requests("/api/del", 200), 32);
  auto status = service_->get("/api/reddit/status");
  EXPECT_TRUE(status.body["rateLimit"]["remaining"].is_number());
  EXPECT_TRUE(status.body["rateLimit"]["resetAt"].is_string());
}

}  // namespace
}  // namespace tidora::service::testing

// The person's traces (votes, saved things, hidden posts) against the sandbox: a whole-history load
// finds each kind through its listings, past their cap as far as the listings reach, and all of
// them once the data export (in numbered parts, with a byte-order mark) is imported; a run undoes
// each trace through the ledger (and nothing else: never an edit, never a delete of the thing),
// skips an archived vote with Reddit's reason, and its read-back verifies what it undid.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "tests/import_fixture.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

// Gives each test a signed-in service on a sandbox with enough votes (1400) for the upvotes to
// pass the listings' cap of 1000, while 120 saved and 30 hidden things stay below it. SetUp does
// not call the inherited one: the service must start with these options, and sign_in() comes after
// start().
class TracesApiTest : public ImportFixture {
 protected:
  void SetUp() override {
    sandbox::Options o = roomy();
    o.items = 200;
    o.votes = 1400;
    o.saved = 120;
    o.hidden = 30;
    start(o);
    sign_in();
  }
  // Every thing of the sandbox, own and other people's, by fullname.
  std::map<std::string, json> things() {
    // Asked anew on each call, so a map taken before a run can be compared with one taken after
    // it.
    std::map<std::string, json> out;
    for (const auto& i : sandbox_items()) out[i["name"]] = i;
    for (const auto& i : sandbox_get("/__sandbox/foreign-items").body) out[i["name"]] = i;
    return out;
  }
  json load() {
    auto answer = service_->get("/api/reddit/items?type=all&limit=100&pages=20");
    // EXPECT, because gtest's ASSERT macros return without a value and would not compile in a
    // method that returns json.
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.body;
  }
};

// Checks each listed trace against the sandbox's own state, then compares the counts per kind with
// what the sandbox holds, so that both a wrong trace and a lost one fail.
TEST_F(TracesApiTest, AWholeHistoryLoadFindsEveryKindOfTraceItsListingsShow) {
  const json body = load();
  const auto all = things();
  std::map<std::string, int> found;
  std::set<std::string> ids;
  for (const auto& item : body["items"]) {
    const std::string type = item["type"];
    ++found[type];
    EXPECT_TRUE(ids.insert(item["id"].get<std::string>()).second) << "listed twice: " << item["id"];
    if (type != "vote" && type != "saved" && type != "hidden") continue;
    const std::string thing = item["remoteId"];
    // The kind in the id keeps traces of one thing apart: "vote:t3_abc" and "saved:t3_abc" are two
    // items with the same remoteId.
    EXPECT_EQ(item["id"], type + ":" + thing);
    ASSERT_TRUE(all.count(thing)) << thing;
    const json& t = all.at(thing);
    const bool holds = type == "vote"    ? item["raw"]["direction"] == (t["vote"] == 1 ? "up" : "down")
                       : type == "saved" ? t["saved"].get<bool>()
                                         : t["hidden"].get<bool>();
    EXPECT_TRUE(holds) << type << " " << thing;
    EXPECT_EQ(item["raw"]["archived"], t["archived"]) << thing;
  }
  int up = 0, down = 0, saved = 0, hidden = 0;
  for (const auto& [name, t] : all) {
    // Deleted things are left out of the expected counts, whatever flags they still carry.
    if (t["deleted"].get<bool>()) continue;
    up += t["vote"] == 1;
    down += t["vote"] == -1;
    saved += t["saved"].get<bool>();
    hidden += t["hidden"].get<bool>();
  }
  // The listings stop at 1000 each: the upvotes reach past it, so some are not found this way.
  ASSERT_GT(up, 1000);
  struct Kind {
    const char* type;
    int expected;
    bool capped;
  };
  // Only upvotes are cut: with 1100 up and 250 down, 1350 votes exist but 1000 + 250 = 1250 are
  // expected, and the vote kind reports its cap as reached. The sum holds only while the downvotes
  // stay within 1000 themselves.
  for (const Kind& k : {Kind{"vote", 1000 + down, true}, Kind{"saved", saved, false}, Kind{"hidden", hidden, false}}) {
    EXPECT_EQ(found[k.type], k.expected) << k.type;
    EXPECT_EQ(body["traces"][k.type]["count"], k.expected) << k.type;
    EXPECT_EQ(body["traces"][k.type]["capReached"], k.capped) << k.type;
  }
  EXPECT_GT(found["post"] + found["comment"], 0);
}

// Compares sets of fullnames, not counts, so a trace missed and another wrongly added cannot
// cancel out. The sandbox's state is taken before the import, and the test itself changes no trace
// afterwards.
TEST_F(TracesApiTest, TheExportFindsEveryTraceThatStillHoldsMergedWithTheListings) {
  const auto all = things();
  auto zip = sandbox_get("/__sandbox/export.zip?partRows=500&bom=1");
  ASSERT_EQ(zip.status, 200);
  auto status = import_files({{"export_tidora_sample.zip", zip.text}}, 64 * 1024);
  ASSERT_EQ(status["phase"], "done") << status.dump();

  const json after = load();
  std::map<std::string, std::set<std::string>> found;
  std::map<std::string, int> origins;
  for (const auto& item : after["items"]) {
    found[item["type"]].insert(item["remoteId"].get<std::string>());
    // An item without an origin counts as found by the listings.
    origins[item.value("origin", std::string("listing"))] += 1;
  }
  struct Kind {
    const char* type;
    std::function<bool(const json&)> holds;
  };
  for (const Kind& k : {Kind{"vote", [](const json& t) { return t["vote"] != 0; }},
                        Kind{"saved", [](const json& t) { return t["saved"].get<bool>(); }},
                        Kind{"hidden", [](const json& t) { return t["hidden"].get<bool>(); }}}) {
    std::set<std::string> expected;
    for (const auto& [name, t] : all) {
      if (!t["deleted"].get<bool>() && k.holds(t)) expected.insert(name);
    }
    std::vector<std::string> missing, extra;
    // set_difference needs sorted input, which std::set gives. It runs both ways: first for traces
    // held but not found, then for traces found but not held. A kind with no items gets an empty
    // set from found[], so all its traces show up as missing.
    std::set_difference(expected.begin(), expected.end(), found[k.type].begin(), found[k.type].end(),
                        std::back_inserter(missing));
    std::set_difference(found[k.type].begin(), found[k.type].end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.empty() && extra.empty())
        << k.type << ": " << missing.size() << " not found (first " << (missing.empty() ? "" : missing[0]) << "), "
        << extra.size() << " not held (first " << (extra.empty() ? "" : extra[0]) << ")";
  }
  EXPECT_GT(origins["export"], 0) << "some were found by the export alone";
  EXPECT_GT(origins["both"], 0) << "a trace both found is one item";
}

// Takes one run through its whole order: register, copy, undo, report, finish, then the archive
// and the read-back. items holds the open vote, the archived vote, the saved and the hidden thing
// in that order, and the positions 0 to 3 below rest on it.
TEST_F(TracesApiTest, ARunUndoesEachTraceThroughTheLedgerAndReadsItBack) {
  const json body = load();
  const auto all = things();
  // One trace of each kind, a vote Reddit will not change, and an own comment the person saved.
  json open_vote, archived_vote, saved, hidden;
  for (const auto& item : body["items"]) {
    const bool archived = item["raw"].value("archived", false);
    if (item["type"] == "vote" && !archived && open_vote.is_null()) open_vote = item;
    if (item["type"] == "vote" && archived && archived_vote.is_null()) archived_vote = item;
    if (item["type"] == "saved" && saved.is_null()) saved = item;
    if (item["type"] == "hidden" && hidden.is_null()) hidden = item;
  }
  ASSERT_FALSE(open_vote.is_null() || archived_vote.is_null() || saved.is_null() || hidden.is_null());
  const json items = {open_vote, archived_vote, saved, hidden};
  // A delete run: what a trace takes is its undo, whatever the run's action says of posts.
  json job = {{"id", "job-traces"},
              {"action", "editDelete"},
              {"dryRun", false},
              {"archiveFirst", true},
              {"replacementText", "Removed by Tidora."},
              {"filters", {{"service", "reddit"}, {"accountId", open_vote["accountId"]}, {"contentType", "vote"}}}};
  auto reg = service_->post_json("/api/ledger/runs", {{"job", job}, {"items", items}});
  ASSERT_EQ(reg.status, 200) << reg.text;
  const std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  const std::string driver = reg.body["driver"];
  auto at = [&](int p, const std::string& what) { return run + "/items/" + std::to_string(p) + "/" + what; };

  for (int p = 0; p < 4; ++p) {
    // Never an edit of the thing: refused before anything is sent.
    auto edit = service_->post_json(at(p, "edit"), {{"driver", driver}, {"text", "Removed by Tidora."}});
    EXPECT_EQ(edit.status, 409) << edit.text;
    // The undo waits for the copy.
    EXPECT_EQ(service_->post_json(at(p, "delete"), {{"driver", driver}}).status, 409);
    // The archived vote is copied too, so its later 422 comes from the undo itself and not from a
    // missing copy, which answers 409.
    auto copy = service_->post_json(
        at(p, "copy"),
        {{"driver", driver},
         {"record",
          {{"id", "archive-" + items[p]["id"].get<std::string>()}, {"action", "editDelete"}, {"item", items[p]}}}});
    ASSERT_EQ(copy.status, 200) << copy.text;
  }
  struct Case {
    int position;
    int status;
    std::string state;
  };
  for (const Case& c :
       {Case{0, 200, "deleted"}, Case{1, 422, "skipped"}, Case{2, 200, "deleted"}, Case{3, 200, "deleted"}}) {
    auto undo = service_->post_json(at(c.position, "delete"), {{"driver", driver}});
    EXPECT_EQ(undo.status, c.status) << c.position << ": " << undo.text;
  }
  auto report = service_->get(run + "/report?counts=1");
  ASSERT_EQ(report.status, 200) << report.text;
  std::vector<std::string> outcomes;
  for (const auto& row : report.body["items"]) outcomes.push_back(row["outcome"]);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"voteCleared", "skipped", "unsaved", "unhidden"}));
  EXPECT_NE(report.body["items"][1]["reason"].get<std::string>().find("archived"), std::string::npos);

  const auto after = things();
  EXPECT_EQ(after.at(open_vote["remoteId"])["vote"], 0);
  EXPECT_NE(after.at(archived_vote["remoteId"])["vote"], 0);
  EXPECT_FALSE(after.at(saved["remoteId"])["saved"].get<bool>());
  EXPECT_FALSE(after.at(hidden["remoteId"])["hidden"].get<bool>());
  // Nothing else was written: no edit, no delete, one undo per trace.
  std::map<std::string, int> writes;
  // rfind with position 0 is a starts-with test: POSTs under /api/v1/ are left out of the count.
  for (const auto& r : sandbox_get("/__sandbox/requests").body) {
    if (r.value("method", "") == "POST" && r.value("path", "").rfind("/api/v1/", 0) != 0) ++writes[r["path"]];
  }
  // One of the two calls to /api/vote cleared the open vote, the other is the refused try on the
  // archived one. Comparing the whole map also catches a write to a path not named here.
  EXPECT_EQ(writes, (std::map<std::string, int>{{"/api/vote", 2}, {"/api/unsave", 1}, {"/api/unhide", 1}}));
  // Things already deleted before the run are allowed; only a change from not deleted to deleted
  // fails.
  for (const auto& [name, t] : after) {
    EXPECT_FALSE(t["deleted"].get<bool>() && !all.at(name)["deleted"].get<bool>()) << name << " was deleted";
  }

  ASSERT_EQ(service_->post_json(run + "/finish", {{"driver", driver}, {"summary", json::object()}}).status, 200);
  // The copies say what each trace was, are found by it and export it with its link.
  const std::string direction = open_vote["raw"]["direction"];
  struct Search {
    std::string words;
    json item;
  };
  for (const Search& q :
       {Search{"clear " + direction + "vote", open_vote}, Search{"unsave", saved}, Search{"unhide", hidden}}) {
    // Only the last word is searched: "clear upvote" gives "upvote". For "unsave" rfind finds no
    // space and answers npos, and npos + 1 wraps to 0, so the whole word is kept.
    auto found = service_->get("/api/archive?q=" + q.words.substr(q.words.rfind(' ') + 1));
    ASSERT_EQ(found.status, 200) << found.text;
    std::set<std::string> ids;
    for (const auto& record : found.body["records"]) ids.insert(record["item"]["id"].get<std::string>());
    EXPECT_TRUE(ids.count(q.item["id"].get<std::string>())) << q.words << ": " << found.text.substr(0, 300);
  }
  auto csv = service_->get("/api/archive/export?format=csv");
  ASSERT_EQ(csv.status, 200);
  // The direction comes from the item as first loaded, since the sandbox itself now holds 0 for
  // this vote.
  const std::string label = direction == "up" ? "Clear upvote" : "Clear downvote";
  const std::string link = "https://www.reddit.com" + open_vote["raw"]["permalink"].get<std::string>();
  EXPECT_NE(csv.text.find(label), std::string::npos) << csv.text.substr(0, 400);
  EXPECT_NE(csv.text.find(link), std::string::npos) << link;
  // The commas on both sides make this match a whole field inside a row, not a part of a longer
  // text.
  EXPECT_NE(csv.text.find(",Unsave,"), std::string::npos);
  EXPECT_NE(csv.text.find(",Unhide,"), std::string::npos);

  json verified;
  // Polls 300 times with 100 ms between, so about 30 seconds plus the calls; if that runs out, the
  // checks below fail and print the last answer.
  for (int i = 0; i < 300; ++i) {
    // Cuts "/api/ledger/" off the run's path: "/api/ledger/runs/7" is asked for as
    // "/api/verify/runs/7".
    verified = service_->get("/api/verify/" + run.substr(std::string("/api/ledger/").size())).body;
    if (verified.value("state", "") == "done") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(verified["state"], "done") << verified;
  // Three of the four items were undone; the skipped vote does not count as verified.
  EXPECT_EQ(verified["verified"], 3) << verified;
  EXPECT_EQ(verified["stillVisible"], 0) << verified;
}

}  // namespace
}  // namespace tidora::service::testing

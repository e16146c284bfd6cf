// A run's report against the real service and the sandbox: a Replace + delete run over a text
// comment, a link post and items that were skipped, failed or never reached; each item's outcome
// in words, the counts per outcome, a filtered page, and the CSV and JSON files. Then a
// Replace-only run that left a link post says "Cannot be replaced" for it.
#include <gtest/gtest.h>

#include "tests/reddit_fixture.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

class RunReportTest : public RedditFixture {
 protected:
  json job(const std::string& action, const json& account) {
    return {{"id", "job-report-" + action},
            {"action", action},
            {"dryRun", false},
            {"archiveFirst", true},
            {"replacementText", "Removed by Tidora."},
            {"filters", {{"service", "reddit"}, {"accountId", account}}}};
  }
  Answer step(const std::string& run, int position, const std::string& what, json body) {
    return service_->post_json(run + "/items/" + std::to_string(position) + "/" + what, std::move(body));
  }
  int writes_of(const std::string& path, const std::string& thing) {
    int n = 0;
    for (const auto& r : sandbox_get("/__sandbox/requests").body)
      if (r.value("path", "") == path && r.value("thing", "") == thing) ++n;
    return n;
  }
};

TEST_F(RunReportTest, SaysWhatHappenedToEachItem) {
  start(roomy());
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=100&pages=10");
  ASSERT_EQ(load.status, 200);
  std::vector<json> comments;
  json link;
  for (const auto& item : load.body["items"]) {
    if (item["type"] == "comment" && comments.size() < 4) comments.push_back(item);
    if (link.is_null() && item["type"] == "post" && !item["raw"].value("is_self", true)) link = item;
  }
  ASSERT_EQ(comments.size(), 4u);
  ASSERT_FALSE(link.is_null());
  // The item never reached carries a text a spreadsheet would take for a formula.
  comments[3]["body"] = "=HYPERLINK(\"http://example.com\")";
  const json account = comments[0]["accountId"];
  json items = json::array({comments[0], link, comments[1], comments[2], comments[3]});
  auto reg = service_->post_json("/api/ledger/runs", {{"job", job("editDelete", account)}, {"items", items}});
  ASSERT_EQ(reg.status, 200) << reg.text;
  const std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  const std::string driver = reg.body["driver"];
  auto copy = [&](int position) {
    const json& item = items[static_cast<size_t>(position)];
    return step(run, position, "copy",
                {{"driver", driver}, {"record", {{"id", "archive-" + item["id"].get<std::string>()}, {"item", item}}}});
  };
  for (int position = 0; position < 4; ++position) ASSERT_EQ(copy(position).status, 200);
  // A text comment is never deleted before its text is replaced; the link post is (below).
  EXPECT_EQ(step(run, 0, "delete", {{"driver", driver}}).status, 409);
  ASSERT_EQ(step(run, 0, "edit", {{"driver", driver}, {"text", "Removed by Tidora."}}).status, 200);
  ASSERT_EQ(step(run, 0, "delete", {{"driver", driver}}).status, 200);
  // The link post: deleted, with no edit sent.
  auto removed = step(run, 1, "delete", {{"driver", driver}});
  ASSERT_EQ(removed.status, 200) << removed.text;
  ASSERT_EQ(step(run, 2, "outcome",
                 {{"driver", driver}, {"outcome", "skipped"}, {"reason", "Reddit refused the edit: it is locked."}})
                .status,
            200);
  ASSERT_EQ(step(run, 3, "outcome",
                 {{"driver", driver}, {"outcome", "failed"}, {"reason", "Reddit did not answer."}, {"transient", true}})
                .status,
            200);
  ASSERT_EQ(service_->post_json(run + "/stop", json::object()).status, 200);
  const std::string link_id = link["id"];
  EXPECT_EQ(writes_of("/api/editusertext", link_id), 0);
  EXPECT_EQ(writes_of("/api/del", link_id), 1);
  EXPECT_EQ(writes_of("/api/editusertext", comments[0]["id"]), 1);

  auto report = service_->get(run + "/report?counts=1");
  ASSERT_EQ(report.status, 200) << report.text;
  std::vector<std::string> labels;
  for (const auto& row : report.body["items"]) labels.push_back(row["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"Replaced and deleted", "Deleted without a replacement", "Skipped",
                                              "Failed", "Not reached"}));
  EXPECT_EQ(report.body["items"][2]["reason"], "Reddit refused the edit: it is locked.");
  const json& counts = report.body["counts"];
  EXPECT_EQ(counts["replacedDeleted"], 1);
  EXPECT_EQ(counts["deletedWithoutReplacement"], 1);
  EXPECT_EQ(counts["skipped"], 1);
  EXPECT_EQ(counts["failed"], 1);
  EXPECT_EQ(counts["notReached"], 1);
  // The ledger's own counts agree with the report's.
  const json& head = report.body["run"]["counts"];
  EXPECT_EQ(head["deleted"], counts["replacedDeleted"].get<int>() + counts["deletedWithoutReplacement"].get<int>());

  // Filtered and paged.
  auto skipped = service_->get(run + "/report?outcome=skipped");
  ASSERT_EQ(skipped.body["items"].size(), 1u);
  EXPECT_EQ(skipped.body["items"][0]["position"], 2);
  auto first = service_->get(run + "/report?limit=2");
  EXPECT_EQ(first.body["items"].size(), 2u);
  auto rest = service_->get(run + "/report?from=" + std::to_string(first.body["next"].get<int>()));
  EXPECT_EQ(rest.body["items"].size(), 3u);
  EXPECT_TRUE(rest.body["next"].is_null());
  EXPECT_EQ(service_->get(run + "/report?outcome=gone").status, 400);
  EXPECT_EQ(service_->get("/api/ledger/runs/999/report").status, 404);

  auto csv = service_->get(run + "/report/export?format=csv");
  ASSERT_EQ(csv.status, 200);
  EXPECT_EQ(csv.text.rfind("\xEF\xBB\xBFposition,outcome,reason,", 0), 0u);
  EXPECT_NE(csv.text.find(",Deleted without a replacement,,post,"), std::string::npos) << csv.text;
  EXPECT_NE(csv.text.find("\"'=HYPERLINK(\"\"http://example.com\"\")\""), std::string::npos) << csv.text;
  auto json_file = service_->get(run + "/report/export?format=json&outcome=failed");
  ASSERT_EQ(json_file.status, 200);
  ASSERT_EQ(json_file.body["items"].size(), 1u);
  EXPECT_EQ(json_file.body["items"][0]["reason"], "Reddit did not answer.");
  EXPECT_EQ(service_->get(run + "/report/export?format=xls").status, 400);

  // A Replace-only run leaves a link post: the report says it cannot be replaced.
  auto second =
      service_->post_json("/api/ledger/runs", {{"job", job("edit", account)}, {"items", json::array({link})}});
  ASSERT_EQ(second.status, 200) << second.text;
  const std::string run2 = "/api/ledger/runs/" + std::to_string(second.body["run"]["runId"].get<int>());
  ASSERT_EQ(step(run2, 0, "outcome",
                 {{"driver", second.body["driver"]},
                  {"outcome", "skipped"},
                  {"reason", "Cannot be replaced: this is a link post."}})
                .status,
            200);
  auto left = service_->get(run2 + "/report?counts=1");
  EXPECT_EQ(left.body["items"][0]["label"], "Cannot be replaced");
  EXPECT_EQ(left.body["counts"]["cannotBeReplaced"], 1);
  EXPECT_EQ(left.body["counts"]["skipped"], 0);
}

}  // namespace
}  // namespace tidora::service::testing

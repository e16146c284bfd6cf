// Presets and saved-copy exports over real HTTP and a real SQLite file.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "tests/run_fixtures.h"
#include "tests/service_fixture.h"

namespace tidora::service::testing {
namespace {

// Drives a running service through its HTTP API: it saves, renames, lists and deletes presets, and
// posts finished runs whose copies it then downloads as exports. Each test writes and reads back
// through the same API, so what is checked has passed through the service's storage. The exact
// counts expected, such as two presets or 1600 copies, hold only when a test begins with an empty
// store.
class ControlApiTest : public ServiceFixture {};

// Only the score differs between calls, which makes each job distinguishable while its nested
// filters and lists exercise a full round trip.
nlohmann::json preset_job(int min_score) {
  return {
      {"action", "delete"},
      {"filters",
       {{"service", "reddit"}, {"accountId", "reddit-live:a"}, {"contentType", "comment"}, {"from", ""}, {"to", ""}}},
      {"keep", {{"minScore", min_score}, {"excludeSubreddits", {"r/pics"}}}}};
}

TEST_F(ControlApiTest, PresetsAreSavedRenamedAndDeletedAndKeepTheirNamesApart) {
  auto saved = service_->post_json("/api/presets", {{"name", "  Old comments "}, {"job", preset_job(10)}});
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.body["name"], "Old comments");
  EXPECT_EQ(saved.body["job"], preset_job(10));
  const std::string id = saved.body["id"];
  ASSERT_EQ(service_->post_json("/api/presets", {{"name", "Alpha"}, {"job", preset_job(1)}}).status, 200);

  // The clash is found regardless of case, yet the message must quote the name as typed, not the
  // stored "Old comments".
  auto taken = service_->post_json("/api/presets", {{"name", "OLD COMMENTS"}, {"job", preset_job(2)}});
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.body["error"], "A preset named \u201cOLD COMMENTS\u201d already exists; choose another name.");
  // A name of spaces alone is trimmed to nothing and counts as missing.
  EXPECT_EQ(service_->post_json("/api/presets", {{"name", " "}, {"job", preset_job(2)}}).body["error"],
            "Give the preset a name.");
  // Renaming obeys the same rule as saving: "alpha" clashes with the other preset "Alpha".
  EXPECT_EQ(service_->post_json("/api/presets/" + id + "/rename", {{"name", "alpha"}}).status, 409);

  // Letter case in any script, and how a character was composed, do not make a name new.
  struct Clash {
    const char* saved;
    const char* again;
    int status;
  };
  // Lowering letters one by one would not pass these rows: ß must match "SS", and é (U+00E9) must
  // equal e followed by U+0301.
  const Clash clashes[] = {
      {"\u00c4rger", "\u00e4rger", 409},                                                      // Ärger, ärger
      {"Stra\u00dfe", "STRASSE", 409},                                                        // Straße
      {"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", "\u0395\u039b\u039b\u0386\u0394\u0391", 409},  // Ελλάδα
      {"Caf\u00e9", "cafe\u0301", 409},  // é as one character and as e + accent
      {"Arger", "Arger ", 409},
      {"Kuchen", "K\u00fcchen", 200},  // a different letter is a different name
  };
  for (const auto& c : clashes) {
    // Nothing is deleted between rows, so each first name must also be new against all earlier
    // ones: "Arger" is accepted while "Ärger" exists, which shows that the accent counts.
    ASSERT_EQ(service_->post_json("/api/presets", {{"name", c.saved}, {"job", preset_job(3)}}).status, 200) << c.saved;
    auto again = service_->post_json("/api/presets", {{"name", c.again}, {"job", preset_job(3)}});
    EXPECT_EQ(again.status, c.status) << c.saved << " then " << c.again << ": " << again.text;
  }
  const auto all = service_->get("/api/presets").body["presets"];
  // The loop walks a copy of the list, so deleting presets on the way does not disturb it. The
  // rename to "ÄRGER" can clash only while "Ärger" still exists, so "Arger" has to be listed
  // before it.
  for (const auto& p : all) {
    if (p["name"] == "Arger") {
      EXPECT_EQ(service_->post_json("/api/presets/" + p["id"].get<std::string>() + "/rename", {{"name", "\u00c4RGER"}})
                    .status,
                409);
    }
    if (p["name"] != "Alpha" && p["id"] != id) {
      service_->post_json("/api/presets/" + p["id"].get<std::string>() + "/delete", nlohmann::json::object());
    }
  }

  auto renamed = service_->post_json("/api/presets/" + id + "/rename", {{"name", "Zeta"}});
  ASSERT_EQ(renamed.status, 200) << renamed.text;
  auto listed = service_->get("/api/presets");
  // Only "Alpha" and the renamed preset may remain; a failed delete in the loop above, whose
  // answer is not checked, would show here.
  ASSERT_EQ(listed.body["presets"].size(), 2u);
  EXPECT_EQ(listed.body["presets"][0]["name"], "Alpha");
  EXPECT_EQ(listed.body["presets"][1]["name"], "Zeta");

  ASSERT_EQ(service_->post_json("/api/presets/" + id + "/delete", nlohmann::json::object()).status, 200);
  EXPECT_EQ(service_->post_json("/api/presets/" + id + "/delete", nlohmann::json::object()).status, 404);
  EXPECT_EQ(service_->get("/api/presets").body["presets"].size(), 1u);

  // They outlive a restart.
  ASSERT_EQ(service_->stop(SIGTERM), 0);
  std::string error;
  ASSERT_TRUE(service_->start(&error)) << error;
  EXPECT_EQ(service_->get("/api/presets").body["presets"][0]["name"], "Alpha");
}

TEST_F(ControlApiTest, ExportsEveryCopyOrTheSearchInEachForm) {
  auto run = sample_run("job-1", 3);
  // The leading = would make a spreadsheet read the text as a formula, and the comma and quotes
  // would break an unquoted CSV field.
  run["archiveRecords"][1]["item"]["body"] = "=cmd|' /C calc'!A0, with \"quotes\"";
  ASSERT_EQ(service_->post_json("/api/job-runs", run).status, 200);

  auto json = service_->get("/api/archive/export?format=json");
  ASSERT_EQ(json.status, 200) << json.text;
  EXPECT_NE(json.header("Content-Type").find("application/json"), std::string::npos);
  EXPECT_NE(json.header("Content-Disposition").find("tidora-saved-copies.json"), std::string::npos);
  auto parsed = nlohmann::json::parse(json.text);
  ASSERT_EQ(parsed["copies"].size(), 3u);
  // Every member as stored, newest first, with the copy's own id.
  auto stored = service_->get("/api/archive").body["records"];
  EXPECT_EQ(parsed["copies"], stored);

  // The search is in capitals and the text has "cmd", so a match also proves that case is ignored.
  auto csv = service_->get("/api/archive/export?format=csv&q=CMD");
  ASSERT_EQ(csv.status, 200);
  std::istringstream lines(csv.text);
  std::string header, row, rest;
  std::getline(lines, header);
  std::getline(lines, row);
  EXPECT_NE(header.find("saved_at,service,type,subreddit,created_at,title,text,score,action,item_id,link"),
            std::string::npos);
  // An apostrophe goes before the =, the whole field is wrapped in quotes and each inner quote is
  // doubled, so the comma stays inside one field.
  EXPECT_NE(row.find(",\"'=cmd|' /C calc'!A0, with \"\"quotes\"\"\","), std::string::npos) << row;
  EXPECT_NE(row.find("https://www.reddit.com/r/test/comments/x/y/t1_item1"), std::string::npos);
  std::getline(lines, rest);
  // Nothing follows the single matching row; the other two copies must not be exported.
  EXPECT_EQ(rest, "");

  auto html = service_->get("/api/archive/export?format=html&q=item%202");
  ASSERT_EQ(html.status, 200);
  EXPECT_NE(html.text.find("text of item 2"), std::string::npos);
  EXPECT_EQ(html.text.find("text of item 0"), std::string::npos);

  EXPECT_EQ(service_->get("/api/archive/export?format=pdf").body["error"],
            "Choose the export format: json, csv or html.");
}

TEST_F(ControlApiTest, ExportsManyCopiesInPieces) {
  // The last argument shifts the item numbers: part 3 yields items 1200 to 1599, so the four runs
  // share none.
  for (int part = 0; part < 4; ++part) {
    ASSERT_EQ(service_
                  ->post_json("/api/job-runs", sample_run("job-" + std::to_string(part), 400,
                                                          "reddit-live:tidora_sample", false, part * 400))
                  .status,
              200);
  }
  auto json = service_->get("/api/archive/export?format=json");
  ASSERT_EQ(json.status, 200);
  // Chunked transfer carries no total length in advance, so the export can be sent while it is
  // still being produced.
  EXPECT_EQ(json.header("Transfer-Encoding"), "chunked");
  auto copies = nlohmann::json::parse(json.text)["copies"];
  ASSERT_EQ(copies.size(), 1600u);
  // The order must hold across runs and pieces: the last item posted comes first and item 0 comes
  // last.
  EXPECT_EQ(copies[0]["item"]["body"], "text of item 1599");
  EXPECT_EQ(copies[1599]["item"]["body"], "text of item 0");
}

}  // namespace
}  // namespace tidora::service::testing

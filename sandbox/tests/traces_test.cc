// The account's traces over real HTTP: the owner's listings of votes, saved things and hidden
// posts (newest action first, capped like every listing), the writes that undo them with Reddit's
// refusals, and what /api/info and the listings show afterwards.
#include <algorithm>
#include <functional>
#include <set>

#include "http_client.h"

namespace tidora::sandbox::testing {
namespace {

using nlohmann::json;

constexpr const char* kAllScopes = "identity history read edit vote save report";

class TracesTest : public SandboxTest {
 protected:
  void SetUp() override {
    Options o;
    o.items = 200;
    o.votes = 1400;
    o.saved = 120;
    o.hidden = 30;
    start(o);
    token_ = sign_in(kAllScopes).access;
  }
  // Every thing of the sample world, own and other people's, by fullname.
  json everything() const {
    json all = items();
    for (auto& i : http_->get("/__sandbox/foreign-items").json()) all.push_back(i);
    return all;
  }
  // The fullnames a listing gives, page after page, and the action times' order kept.
  std::vector<std::string> walk(const std::string& path) const {
    std::vector<std::string> names;
    std::string after;
    for (int page = 0; page < 30; ++page) {
      const std::string sep = path.find('?') == std::string::npos ? "?" : "&";
      HttpResponse res =
          http_->get(path + sep + "limit=100&raw_json=1" + (after.empty() ? "" : "&after=" + after), api(token_));
      EXPECT_EQ(res.status, 200) << path << ": " << res.body;
      if (res.status != 200) break;
      const json data = res.json()["data"];
      for (const auto& child : data["children"]) names.push_back(child["data"]["name"]);
      if (data["after"].is_null()) break;
      after = data["after"];
    }
    return names;
  }
  HttpResponse write(const std::string& path, Fields fields, const std::string& token = "") const {
    return http_->post_form(path, fields, api(token.empty() ? token_ : token));
  }
  json info(const std::string& name) const {
    return http_->get("/api/info?raw_json=1&id=" + name, api(token_)).json()["data"]["children"][0]["data"];
  }
  std::string token_;
};

TEST_F(TracesTest, EachListingShowsItsTracesUpToTheCapAndNothingElse) {
  const json all = everything();
  struct Case {
    std::string path;
    std::function<bool(const json&)> has;
  };
  const std::vector<Case> cases = {
      {"/user/tidora_sample/upvoted", [](const json& i) { return i["vote"] == 1; }},
      {"/user/tidora_sample/downvoted", [](const json& i) { return i["vote"] == -1; }},
      {"/user/tidora_sample/saved", [](const json& i) { return i["saved"].get<bool>(); }},
      {"/user/tidora_sample/saved?type=links", [](const json& i) { return i["saved"] && i["kind"] == "t3"; }},
      {"/user/tidora_sample/saved?type=comments", [](const json& i) { return i["saved"] && i["kind"] == "t1"; }},
      {"/user/tidora_sample/hidden", [](const json& i) { return i["hidden"].get<bool>(); }},
  };
  for (const Case& c : cases) {
    std::set<std::string> expected;
    for (const auto& i : all) {
      if (!i["deleted"].get<bool>() && c.has(i)) expected.insert(i["name"]);
    }
    const auto names = walk(c.path);
    const std::set<std::string> listed(names.begin(), names.end());
    EXPECT_EQ(listed.size(), names.size()) << c.path << " lists a thing twice";
    EXPECT_EQ(names.size(), std::min<std::size_t>(expected.size(), 1000)) << c.path;
    for (const auto& name : names) EXPECT_TRUE(expected.count(name)) << c.path << " lists " << name;
  }
  EXPECT_GT(walk("/user/tidora_sample/upvoted").size(), 999u) << "the sample reaches past the cap";
  int own_saved = 0;
  for (const auto& i : items()) own_saved += i["saved"].get<bool>() ? 1 : 0;
  EXPECT_GT(own_saved, 0) << "some saved things are the account's own";
  EXPECT_EQ(http_->get("/user/someone_else/saved", api(token_)).status, 404);
}

TEST_F(TracesTest, UndoingATraceAsRedditAnswersIt) {
  const json all = everything();
  std::string open_vote, archived_vote, saved, hidden;
  for (const auto& i : all) {
    if (i["vote"] != 0 && !i["archived"].get<bool>() && open_vote.empty()) open_vote = i["name"];
    if (i["vote"] != 0 && i["archived"].get<bool>() && archived_vote.empty()) archived_vote = i["name"];
    if (i["saved"].get<bool>() && saved.empty()) saved = i["name"];
    if (i["hidden"].get<bool>() && hidden.empty()) hidden = i["name"];
  }
  ASSERT_FALSE(open_vote.empty() || archived_vote.empty() || saved.empty() || hidden.empty());
  const Tokens narrow = sign_in("identity history read edit");

  struct Case {
    const char* what;
    std::string path;
    Fields fields;
    std::string token;
    int status;
    std::string reason;  // of a 400, else empty
  };
  const std::vector<Case> cases = {
      {"clear a vote", "/api/vote", {{"id", open_vote}, {"dir", "0"}}, "", 200, ""},
      {"clear it again", "/api/vote", {{"id", open_vote}, {"dir", "0"}}, "", 200, ""},
      {"an archived vote", "/api/vote", {{"id", archived_vote}, {"dir", "0"}}, "", 400, "TOO_OLD"},
      {"a direction Reddit lacks", "/api/vote", {{"id", open_vote}, {"dir", "2"}}, "", 400, "INVALID_OPTION"},
      {"an unknown thing", "/api/vote", {{"id", "t3_zzzzzzzzz"}, {"dir", "0"}}, "", 400, "NO_THING_ID"},
      {"without the vote scope", "/api/vote", {{"id", open_vote}, {"dir", "0"}}, narrow.access, 403, ""},
      {"unsave", "/api/unsave", {{"id", saved}}, "", 200, ""},
      {"unsave what is not saved", "/api/unsave", {{"id", saved}}, "", 200, ""},
      {"without the save scope", "/api/unsave", {{"id", saved}}, narrow.access, 403, ""},
      {"unhide", "/api/unhide", {{"id", hidden}}, "", 200, ""},
      {"without the report scope", "/api/unhide", {{"id", hidden}}, narrow.access, 403, ""},
  };
  for (const Case& c : cases) {
    HttpResponse res = write(c.path, c.fields, c.token);
    EXPECT_EQ(res.status, c.status) << c.what << ": " << res.body;
    if (!c.reason.empty()) {
      EXPECT_EQ(res.json()["reason"], c.reason) << c.what;
    }
    if (c.status == 200) {
      EXPECT_EQ(res.json(), json::object()) << c.what;
    }
  }
  EXPECT_TRUE(info(open_vote)["likes"].is_null());
  EXPECT_FALSE(info(archived_vote)["likes"].is_null()) << "an archived vote stays";
  EXPECT_FALSE(info(saved)["saved"].get<bool>());
  EXPECT_FALSE(info(hidden)["hidden"].get<bool>());
  for (const char* where : {"upvoted", "downvoted"}) {
    const auto names = walk(std::string("/user/tidora_sample/") + where);
    EXPECT_EQ(std::count(names.begin(), names.end(), open_vote), 0) << "a cleared vote leaves " << where;
  }
  const auto saved_now = walk("/user/tidora_sample/saved");
  EXPECT_EQ(std::count(saved_now.begin(), saved_now.end(), saved), 0);
}

}  // namespace
}  // namespace tidora::sandbox::testing

// Editing and deleting over real HTTP: what Reddit accepts, the shapes of its refusals, and the
// state the inspection view shows afterwards.
#include "http_client.h"

namespace tidora::sandbox::testing {
namespace {

using nlohmann::json;

class EditDeleteTest : public SandboxTest {
 protected:
  void SetUp() override {
    start();
    token_ = sign_in().access;
    for (const auto& i : items()) {
      const bool live = !i["deleted"].get<bool>();
      if (live && i["kind"] == "t1" && comment_.empty()) comment_ = i["name"];
      if (live && i["kind"] == "t3" && i["is_self"] && self_post_.empty()) self_post_ = i["name"];
      if (live && i["kind"] == "t3" && !i["is_self"] && link_post_.empty()) link_post_ = i["name"];
      if (!live && deleted_.empty()) deleted_ = i["name"];
    }
    foreign_ = http_->get("/__sandbox/foreign-items").json()[0]["name"];
  }
  HttpResponse edit(const std::string& thing, const std::string& text, Fields extra = {{"api_type", "json"}}) {
    Fields fields = {{"thing_id", thing}, {"text", text}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    return http_->post_form("/api/editusertext?raw_json=1", fields, api(token_));
  }
  HttpResponse del(const std::string& id) {
    return http_->post_form("/api/del?raw_json=1", {{"id", id}, {"api_type", "json"}}, api(token_));
  }
  std::string token_, comment_, self_post_, link_post_, deleted_, foreign_;
};

TEST_F(EditDeleteTest, EditingOwnCommentsAndSelfPostsReplacesTheTextAndMarksItEdited) {
  HttpResponse res = edit(comment_, "Removed by Tidora.");
  ASSERT_EQ(res.status, 200) << res.body;
  json body = res.json();
  EXPECT_EQ(body["json"]["errors"], json::array());
  json thing = body["json"]["data"]["things"][0];
  EXPECT_EQ(thing["kind"], "t1");
  EXPECT_EQ(thing["data"]["name"], comment_);
  EXPECT_EQ(thing["data"]["body"], "Removed by Tidora.");
  EXPECT_EQ(thing["data"]["edited"], kStart);
  EXPECT_EQ(item(comment_)["body"], "Removed by Tidora.");

  HttpResponse bare = edit(self_post_, "Ünïcode & <note> ✂", {{"api_type", "json"}, {"return_rtjson", "true"}});
  ASSERT_EQ(bare.status, 200) << bare.body;
  EXPECT_EQ(bare.json()["name"], self_post_) << "return_rtjson answers the bare item";
  EXPECT_EQ(bare.json()["selftext"], "Ünïcode & <note> ✂");
  EXPECT_EQ(item(self_post_)["selftext"], "Ünïcode & <note> ✂");

  // A false-looking return_rtjson keeps the wrapped form.
  EXPECT_TRUE(edit(comment_, "again", {{"api_type", "json"}, {"return_rtjson", "False"}}).json().contains("json"));
  // Without api_type=json the answer is the legacy jQuery form.
  EXPECT_EQ(edit(comment_, "legacy", {}).json()["success"], true);
}

TEST_F(EditDeleteTest, EditRefusalsHaveRedditsShapes) {
  const std::string long_comment(10001, 'x');
  struct Case {
    std::string thing, text;
    long status;
    json expected;  // the body, or null to check only the status
  };
  auto refusal = [](const char* code, const std::string& message, const char* field) {
    return json({{"json", {{"errors", json::array({json::array({code, message, field})})}}}});
  };
  const std::vector<Case> cases = {
      {link_post_, "note", 403, json({{"message", "Forbidden"}, {"error", 403}})},
      {deleted_, "note", 403, json({{"message", "Forbidden"}, {"error", 403}})},
      {foreign_, "note", 200, refusal("NOT_AUTHOR", "you can't do that", "thing_id")},
      {"t1_unknown0", "note", 200, refusal("NOT_AUTHOR", "you can't do that", "thing_id")},
      {"", "note", 200, refusal("NO_THING_ID", "ID not specified", "thing_id")},
      {comment_, "", 200, refusal("NO_TEXT", "we need something here", "text")},
      {comment_, long_comment, 200, refusal("TOO_LONG", "this is too long (max: 10000)", "text")},
      {self_post_, std::string(40001, 'y'), 200, refusal("TOO_LONG", "this is too long (max: 40000)", "text")},
  };
  const json before = items();
  for (const auto& c : cases) {
    HttpResponse res = edit(c.thing, c.text);
    EXPECT_EQ(res.status, c.status) << c.thing;
    EXPECT_EQ(res.json(), c.expected) << c.thing;
  }
  EXPECT_EQ(items(), before) << "no refused edit changed anything";
  // The limits count characters, not bytes: 10000 two-byte letters fit a comment.
  std::string wide;
  for (int i = 0; i < 10000; ++i) wide += "é";
  EXPECT_EQ(edit(comment_, wide).json()["json"]["errors"], json::array());
  // A legacy client gets the refusal in the jQuery form.
  json legacy = edit(foreign_, "note", {}).json();
  EXPECT_EQ(legacy["success"], false);
  EXPECT_NE(legacy.dump().find(".error.NOT_AUTHOR.field-thing_id"), std::string::npos);
  // A JSON body is not a form: Reddit sees no thing id, and keeps serving.
  HttpResponse json_body = http_->post("/api/editusertext", R"({"thing_id":"x")", "application/json", api(token_));
  EXPECT_EQ(json_body.status, 200);
  EXPECT_NE(json_body.body.find("NO_THING_ID"), std::string::npos);
}

TEST_F(EditDeleteTest, DeleteAlwaysAnswersEmptyObjectAndOnlyOwnItemsGo) {
  ASSERT_EQ(edit(comment_, "Removed by Tidora.").status, 200);
  for (const std::string& id :
       {comment_, comment_, foreign_, std::string("t3_unknown0"), std::string("garbage"), std::string()}) {
    HttpResponse res = del(id);
    EXPECT_EQ(res.status, 200) << id;
    EXPECT_EQ(res.body, "{}") << id;
  }
  json state = item(comment_);
  EXPECT_TRUE(state["deleted"]);
  EXPECT_EQ(state["body"], "Removed by Tidora.") << "the replaced text is what Reddit keeps";
  json foreign = http_->get("/__sandbox/foreign-items").json()[0];
  EXPECT_FALSE(foreign["deleted"]);
  // Gone from the listings, shown as deleted by info, and no longer editable.
  HttpResponse listing = http_->get("/user/tidora_sample/comments?limit=100&sort=new", api(token_));
  EXPECT_EQ(listing.body.find(comment_), std::string::npos);
  json info = http_->get("/api/info?raw_json=1&id=" + comment_, api(token_)).json()["data"]["children"][0]["data"];
  EXPECT_EQ(info["body"], "[deleted]");
  EXPECT_EQ(info["author"], "[deleted]");
  EXPECT_EQ(edit(comment_, "late").status, 403);
}

TEST_F(EditDeleteTest, AnEditSoonAfterPostingWithFewVotesLeavesNoEditedMark) {
  // Move the clock to just after the newest item was made.
  json newest;
  for (const auto& i : items()) {
    if (!i["deleted"] && i["kind"] == "t1" && (newest.is_null() || i["created_utc"] > newest["created_utc"]))
      newest = i;
  }
  ASSERT_FALSE(newest.is_null());
  json info = http_->get("/api/info?raw_json=1&id=" + newest["name"].get<std::string>(), api(token_)).json();
  json data = info["data"]["children"][0]["data"];
  now_->store(newest["created_utc"].get<double>() + 60);
  HttpResponse res = edit(newest["name"], "quick fix");
  json edited = res.json()["json"]["data"]["things"][0]["data"]["edited"];
  if (data["ups"].get<int>() <= 2) {
    EXPECT_EQ(edited, data["edited"]);
  } else {
    EXPECT_EQ(edited, newest["created_utc"].get<double>() + 60);
  }
}

TEST_F(EditDeleteTest, EditRatelimitFaultAnswersRedditsRatelimitError) {
  ASSERT_EQ(
      http_->post("/__sandbox/faults", R"({"editRatelimitEvery": 2, "editRatelimitSeconds": 3})", "application/json")
          .status,
      200);
  EXPECT_EQ(edit(comment_, "one").json()["json"]["errors"], json::array());
  json limited = edit(comment_, "two").json();
  EXPECT_EQ(
      limited,
      json({{"json",
             {{"errors", json::array({json::array({"RATELIMIT", "you are doing that too much. try again in 3 seconds.",
                                                   "ratelimit"})})}}}}));
  EXPECT_EQ(item(comment_)["body"], "one") << "a throttled edit changes nothing";
  EXPECT_EQ(edit(comment_, "three").json()["json"]["errors"], json::array());
}

}  // namespace
}  // namespace tidora::sandbox::testing

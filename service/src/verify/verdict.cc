/*
 * Compares what Reddit answers with what each change should have left. The children of the answer
 * are first indexed by fullname, then each expectation is looked up there and goes through the
 * checks in a fixed order: trace, gone, still listed, text. The first check that applies settles
 * the verdict. It keeps no state between calls, so the same arguments give the same verdicts.
 */
#include "verify/verdict.h"

#include <unordered_map>

namespace tidora::service::verify {
namespace {

using nlohmann::json;

// Text of whitespace alone comes back empty, as the search for its first other character finds
// none.
std::string trimmed(const std::string& text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

std::string text_of(const json& data, bool post) {
  const char* field = post ? "selftext" : "body";
  auto it = data.find(field);
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The trace of `kind` on a thing as Reddit shows it now.
bool trace_still_held(const json& data, const std::string& kind) {
  // `likes` is true for an upvote, false for a downvote and null for no vote, so a vote is held
  // when the member is a boolean at all, not when it is true.
  if (kind == "vote") return data.contains("likes") && data["likes"].is_boolean();
  const auto flag = data.find(kind == "saved" ? "saved" : "hidden");
  return flag != data.end() && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

// These words are also stored in verify_items, where failed_items in verify_store.cc picks rows by
// 'visible' and 'unchanged', so a changed word must change there too.
const char* verdict_word(Verdict verdict) {
  switch (verdict) {
    case Verdict::kGone: return "gone";
    case Verdict::kReplaced: return "replaced";
    case Verdict::kVisible: return "visible";
    case Verdict::kUnchanged: return "unchanged";
  }
  return "visible";
}

std::vector<Verdict> judge(const std::vector<Expectation>& expected, const json& children) {
  // Points into `children`, which must stay unmodified while this is in use. If a fullname occurs
  // twice, the later child wins.
  std::unordered_map<std::string, const json*> seen;
  if (children.is_array()) {
    for (const auto& child : children) {
      if (!child.is_object() || !child.contains("data") || !child["data"].is_object()) continue;
      const json& data = child["data"];
      auto name = data.find("name");
      if (name != data.end() && name->is_string()) seen[name->get<std::string>()] = &data;
    }
  }
  std::vector<Verdict> out;
  out.reserve(expected.size());
  for (const auto& e : expected) {
    auto it = seen.find(e.item_id);
    // Comes before the "[deleted]" check: the thing under a trace may itself be deleted and still
    // carry the vote or the saved mark.
    if (!e.trace.empty()) {
      out.push_back(it != seen.end() && trace_still_held(*it->second, e.trace) ? Verdict::kVisible : Verdict::kGone);
      continue;
    }
    // Reddit leaves out what it no longer knows, and shows a deleted item by "[deleted]".
    if (it == seen.end() || it->second->value("author", std::string()) == "[deleted]") {
      out.push_back(Verdict::kGone);
      continue;
    }
    if (e.gone) {
      out.push_back(Verdict::kVisible);
      continue;
    }
    const std::string now = trimmed(text_of(*it->second, e.item_id.rfind("t3_", 0) == 0));
    // With the written text unknown, any text other than the original counts: original "old" and
    // now "new" is replaced, while "old\n" is trimmed to "old" and is unchanged.
    const bool reads = e.text ? now == trimmed(*e.text) : now != trimmed(e.original.value_or(""));
    out.push_back(reads ? Verdict::kReplaced : Verdict::kUnchanged);
  }
  return out;
}

}  // namespace tidora::service::verify

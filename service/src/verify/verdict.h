// What Reddit shows now of an item Tidora changed, against what the change should have left:
// a deleted item gone (no longer listed, or by "[deleted]"), a replaced item reading the text
// Tidora wrote. Pure: the caller reads the items back (/api/info) and keeps the verdicts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tidora::service::verify {

// One changed item and what it should look like now.
struct Expectation {
  std::string item_id;  // the fullname, t1_… or t3_…
  bool gone = false;    // deleted: should be gone; else replaced
  // The text Tidora wrote, when known; else the text it had before, which it must no longer read.
  std::optional<std::string> text;
  std::optional<std::string> original;
  // For a trace Tidora undid: its kind ("vote", "saved", "hidden"). The thing itself stays; the
  // undo held when Reddit no longer shows the trace on it (`likes` null, not `saved`, not `hidden`).
  std::string trace;
};

enum class Verdict {
  kGone,       // no longer there
  kReplaced,   // still there, reading the replacement
  kVisible,    // should be gone and is still there
  kUnchanged,  // should read the replacement and does not
};

const char* verdict_word(Verdict verdict);
// True for the verdicts that say the change held.
inline bool holds(Verdict verdict) { return verdict == Verdict::kGone || verdict == Verdict::kReplaced; }

// One verdict per expectation, in order, from the children of Reddit's /api/info answer.
std::vector<Verdict> judge(const std::vector<Expectation>& expected, const nlohmann::json& children);

}  // namespace tidora::service::verify

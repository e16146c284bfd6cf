// The order of an item's steps in a run: which steps an action takes, in which order, and what the
// ledger answers to a step asked for an item that stands where it stands. One table row per step
// sequence, so a new sequence (an item that is deleted without its text being replaced first, say)
// is one row. Pure; used by RunLedger under the history's lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidora::service::ledger {

// One step of an item: its copy saved, its text replaced, the item deleted.
enum class Step { kCopy, kEdit, kDelete };

// The step sequence of a run of `action` (archive, edit, delete, editDelete) for an item whose text
// can be edited or, with `editable` false, not (a link, image, video or gallery post), without the
// copy: a saved copy comes first whenever the run saves copies. Empty for an action it does not know.
const std::vector<Step>& steps_of(std::string_view action, bool editable = true);
// The step's word in the ledger's answers ("copy", "edit", "delete").
const char* step_word(Step step);

// What the ledger holds done for an item, read from its row.
struct Progress {
  bool copied = false, replaced = false, deleted = false;
  bool finished = false;  // nothing more to do (done, or skipped for good)
  bool has(Step step) const;
};

// The answer to a step: go ahead, already done (answered as such and not sent again), or refused
// with the reason a person reads.
struct StepCheck {
  enum class Kind { kGo, kAlreadyDone, kRefused } kind = Kind::kGo;
  std::string reason;
};

// Decides `step` for an item of a run of `action` that saves copies when `saves_copies`. With
// `replacement_in_place`, the item's text already is the replacement, so a delete needs no edit
// before it; an item that is not `editable` follows its own sequence, and so does a `trace` (a vote,
// a saved thing, a hidden post: its undo, kept as its delete, whatever the action but `archive`; never
// an edit). Refused: a step the action does not take, a step on a finished item, a step before the
// one due.
StepCheck check_step(std::string_view action, bool saves_copies, const Progress& done, Step step,
                     bool replacement_in_place = false, bool editable = true, bool trace = false);

}  // namespace tidora::service::ledger

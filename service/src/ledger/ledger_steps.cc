#include "ledger/ledger_steps.h"

#include <algorithm>
#include <utility>

namespace tidora::service::ledger {
namespace {

struct Sequence {
  std::string_view action;
  bool editable;  // the item's text can be edited
  std::vector<Step> steps;
};

// Every step sequence a run's items can follow, copy left out (see steps_of).
const std::vector<Sequence>& sequences() {
  static const std::vector<Sequence> kSequences = {
      {"archive", true, {}},
      {"edit", true, {Step::kEdit}},
      {"delete", true, {Step::kDelete}},
      {"editDelete", true, {Step::kEdit, Step::kDelete}},
      // A post Reddit never lets anyone edit: a Replace + delete run deletes it without a
      // replacement; a Replace-only run takes no step (the page records it as skipped).
      {"archive", false, {}},
      {"edit", false, {}},
      {"delete", false, {Step::kDelete}},
      {"editDelete", false, {Step::kDelete}},
  };
  return kSequences;
}

}  // namespace

const std::vector<Step>& steps_of(std::string_view action, bool editable) {
  static const std::vector<Step> kNone;
  for (const auto& s : sequences())
    if (s.action == action && s.editable == editable) return s.steps;
  return kNone;
}

const char* step_word(Step step) {
  switch (step) {
    case Step::kCopy: return "copy";
    case Step::kEdit: return "edit";
    case Step::kDelete: return "delete";
  }
  return "";
}

bool Progress::has(Step step) const {
  switch (step) {
    case Step::kCopy: return copied;
    case Step::kEdit: return replaced || deleted;  // a deleted item's text can no longer be replaced
    case Step::kDelete: return deleted;
  }
  return false;
}

StepCheck check_step(std::string_view action, bool saves_copies, const Progress& done, Step step,
                     bool replacement_in_place, bool editable, bool trace) {
  using Kind = StepCheck::Kind;
  std::vector<Step> order;
  if (saves_copies || action == "archive") order.push_back(Step::kCopy);
  if (trace) {
    // Mostly other people's things: nothing but the undo of the trace is ever sent for them.
    if (step == Step::kEdit) {
      return {Kind::kRefused,
              "This is a vote, a saved item or a hidden post, not text of yours: Tidora only undoes it and "
              "never edits it."};
    }
    if (action != "archive") order.push_back(Step::kDelete);
    if (std::find(order.begin(), order.end(), step) == order.end()) {
      return {Kind::kRefused, "This run only saves copies, so Tidora did not undo the trace."};
    }
    if (done.has(step)) return {Kind::kAlreadyDone, ""};
    if (done.finished)
      return {Kind::kRefused, "This item is already finished in this run, so Tidora did not send it again."};
    if (step == Step::kDelete && order.front() == Step::kCopy && !done.copied) {
      return {Kind::kRefused, "No saved copy of this item has been committed, so Tidora did not undo it."};
    }
    return {Kind::kGo, ""};
  }
  // An edit asked for an item that cannot be edited is checked as any edit: the service then says
  // why Reddit refuses it, and the item is skipped.
  const auto& rest = steps_of(action, editable || step == Step::kEdit);
  order.insert(order.end(), rest.begin(), rest.end());
  auto at = std::find(order.begin(), order.end(), step);
  if (at == order.end()) {
    if (step == Step::kCopy) return {Kind::kRefused, "This run saves no copies, so it takes no copy of an item."};
    return {Kind::kRefused, std::string("This run does not ") +
                                (step == Step::kEdit ? "replace text" : "delete items") +
                                ", so Tidora did not send the " + step_word(step) + "."};
  }
  if (done.has(step)) return {Kind::kAlreadyDone, ""};
  if (done.finished)
    return {Kind::kRefused, "This item is already finished in this run, so Tidora did not send it again."};
  for (auto before = order.begin(); before != at; ++before) {
    if (done.has(*before) || (*before == Step::kEdit && replacement_in_place)) continue;
    if (*before == Step::kCopy) {
      return {Kind::kRefused, std::string("No saved copy of this item has been committed, so Tidora did not ") +
                                  step_word(step) + " it."};
    }
    if (*before == Step::kEdit) {
      return {Kind::kRefused,
              "In this run an item's text is replaced before the item is deleted, and this item's text is not "
              "replaced yet, so Tidora did not send the delete."};
    }
  }
  return {Kind::kGo, ""};
}

}  // namespace tidora::service::ledger

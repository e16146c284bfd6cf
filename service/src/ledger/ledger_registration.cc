/*
 * Checks the requests that register a run, sent whole or as a start followed by pieces, and turns
 * them into structures for the ledger. The body is cut into slices by body_members and
 * array_elements, and the small members are parsed, while each item is scanned for its `remoteId`
 * without being built. The items are returned as slices, so the same body text must be at hand to
 * read them later.
 */
#include "ledger/ledger_registration.h"

#include <algorithm>
#include <map>
#include <set>
#include <thread>

namespace tidora::service::ledger {

using store::Slice;
namespace {

using nlohmann::json;

const std::set<std::string> kActions = {"archive", "edit", "delete", "editDelete"};

Status refused(const std::string& why) { return bad_input("The run could not be registered: " + why); }

// Each type is tested before get(), which throws on the wrong one. A job that failed to parse is a
// discarded value, not an object, and is refused by the first test.
Status check_job(const json& job) {
  if (!job.is_object()) return refused("`job` must be an object.");
  if (!job.contains("id") || !job["id"].is_string() || job["id"].get<std::string>().empty()) {
    return refused("`job.id` must be a non-empty text.");
  }
  if (!job.contains("action") || !job["action"].is_string() || !kActions.count(job["action"].get<std::string>())) {
    return refused("`job.action` must be archive, edit, delete or editDelete.");
  }
  if (!job.contains("filters") || !job["filters"].is_object() || !job["filters"].contains("accountId") ||
      !job["filters"]["accountId"].is_string()) {
    return refused("`job.filters.accountId` must be a text.");
  }
  if (job.contains("dryRun") && !job["dryRun"].is_boolean()) return refused("`job.dryRun` must be true or false.");
  return Status::ok();
}

// Reads one item without building it: checks that it is one JSON object and catches the text of its
// own `remoteId` member (the last one, as a parser would keep it).
class ItemReader : public json::json_sax_t {
 public:
  bool object = false;
  std::optional<std::string> remote_id;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    // Depth 1 is the item's own level. In {"remoteId":"a","parent":{"remoteId":"b"}} the inner key
    // is met at depth 2, so "a" stays.
    if (depth_ == 1 && at_id_) remote_id = text;
    return value();
  }
  bool start_object(std::size_t) override {
    // Only an outermost object counts: in [{"remoteId":"a"}] the array has already raised the
    // depth to 1, so the item is refused.
    if (depth_ == 0) object = true;
    ++depth_;
    return value();
  }
  bool key(string_t& name) override {
    at_id_ = depth_ == 1 && name == "remoteId";
    // Forgets an earlier value as soon as the key comes again, so {"remoteId":"a","remoteId":5}
    // ends with no id and is refused.
    if (at_id_) remote_id.reset();
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override {
    ++depth_;
    return value();
  }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Every value, opening brackets included, uses up the pending key. Without this, a string after
  // `remoteId` in the same object could be taken for its value.
  bool value() {
    at_id_ = false;
    return true;
  }
  int depth_ = 0;
  bool at_id_ = false;
};

// The item's `remoteId`, or why the item is refused.
Result<std::string> read_item(std::string_view text, size_t index) {
  ItemReader reader;
  std::string where = "`items[" + std::to_string(index) + "]`";
  if (!json::sax_parse(text.begin(), text.end(), &reader)) return refused(where + " is not valid JSON.");
  if (!reader.object) return refused(where + " must be an object.");
  if (!reader.remote_id || reader.remote_id->empty()) {
    return refused("`items[" + std::to_string(index) + "].remoteId` must be a text.");
  }
  return std::move(*reader.remote_id);
}

// Reads every item into `ids`; the first item refused (in run order) is the answer. Items are
// named by their place in the run, `first` being the place of the first.
Status read_items(std::string_view body, const std::vector<Slice>& items, std::vector<std::string>* ids,
                  std::int64_t first = 0) {
  // Both vectors get their full size before the threads start, so each thread writes its own
  // elements and needs no lock.
  ids->assign(items.size(), std::string());
  std::vector<Status> failures(items.size());
  auto work = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      // The place named in a refusal counts from the run's start: with `first` 500, the piece's
      // fourth item is items[503].
      auto id = read_item(items[i].of(body), static_cast<size_t>(first) + i);
      if (!id.is_ok()) {
        failures[i] = id.status();
        return;  // a later item of this share cannot come first
      }
      (*ids)[i] = std::move(*id);
    }
  };
  // A long list is read on several threads; a short one is not worth their start.
  size_t threads = items.size() < 2000 ? 1 : std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
  // Rounded up so that no item is left over: 2,001 items on 8 threads give shares of 251, the last
  // one 244.
  size_t per = (items.size() + threads - 1) / threads;
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) {
    size_t from = t * per, to = std::min(items.size(), from + per);
    if (from < to) pool.emplace_back(work, from, to);
  }
  // The calling thread takes the first share itself, which is why the pool starts at 1.
  work(0, std::min(items.size(), per));
  for (auto& th : pool) th.join();
  // Shares are contiguous and each stops at its first refusal, so the first failure found here is
  // the earliest in run order, however the threads were timed.
  for (const auto& failure : failures) {
    if (!failure.is_ok()) return failure;
  }
  return Status::ok();
}

// The top-level members of a body whose `items` may be large, by name: each named once, and every
// member beside the items (small) checked to be JSON even when it is not used.
Result<std::map<std::string, Slice>> body_members(std::string_view body) {
  auto members = object_members(body, Slice{0, body.size()});
  if (!members.is_ok()) return refused("the body must be a JSON object.");
  std::map<std::string, Slice> out;
  for (const auto& [name, slice] : *members) {
    // A repeated name is refused rather than one of the two being picked silently.
    if (!out.emplace(name, slice).second) return refused("`" + name + "` is given twice.");
    // `items` is skipped here because read_items parses every element later; checking it now would
    // read a large list twice.
    if (name != "items" && !json::accept(slice.of(body))) return bad_input("The request body is not valid JSON.");
  }
  return out;
}

std::optional<Slice> member(const std::map<std::string, Slice>& members, const std::string& name) {
  auto it = members.find(name);
  if (it == members.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// Cheap checks come first: the job, `retryOf` and the item count are settled before read_items
// goes through every item.
Result<Registration> parse_registration(std::string_view body) {
  auto members = body_members(body);
  if (!members.is_ok()) return members.status();
  auto job_slice = member(*members, "job"), items_slice = member(*members, "items");
  auto retry_slice = member(*members, "retryOf");
  if (!job_slice) return refused("`job` is missing.");
  if (!items_slice) return refused("`items` is missing.");
  Registration out;
  out.job = json::parse(job_slice->of(body), nullptr, false);
  if (auto s = check_job(out.job); !s.is_ok()) return s;
  out.job_text = *job_slice;
  if (retry_slice) {
    auto r = json::parse(retry_slice->of(body), nullptr, false);
    // An explicit null counts as no retry, the same as leaving the member out.
    if (r.is_number_integer())
      out.retry_of = r.get<std::int64_t>();
    else if (!r.is_null())
      return refused("`retryOf` must be a run id.");
  }
  auto elements = array_elements(body, *items_slice);
  if (!elements.is_ok()) return refused("`items` must be a list.");
  if (elements->empty()) return refused("it has no items.");
  if (static_cast<std::int64_t>(elements->size()) > kMaxRunItems)
    return refused("it has more than " + std::to_string(kMaxRunItems) + " items.");
  out.items = std::move(*elements);
  if (auto s = read_items(body, out.items, &out.item_ids); !s.is_ok()) return s;
  return out;
}

// Takes a body that is already parsed, as a start carries no items. A body that is not an object
// contains no `job` and is refused as missing it.
Result<DraftStart> parse_draft_start(const json& body) {
  DraftStart out;
  if (!body.contains("job")) return refused("`job` is missing.");
  if (auto s = check_job(body["job"]); !s.is_ok()) return s;
  out.job = body["job"];
  auto total = body.find("total");
  // The order matters: the value is read as a number only after it is known to exist and to be an
  // integer.
  if (total == body.end() || !total->is_number_integer() || total->get<std::int64_t>() < 1 ||
      total->get<std::int64_t>() > kMaxRunItems) {
    return refused("`total` must be the number of the run's items (1 to " + std::to_string(kMaxRunItems) + ").");
  }
  out.total = total->get<std::int64_t>();
  if (auto r = body.find("retryOf"); r != body.end() && !r->is_null()) {
    if (!r->is_number_integer()) return refused("`retryOf` must be a run id.");
    out.retry_of = r->get<std::int64_t>();
  }
  return out;
}

// Reads one piece of a draft's items. The run's total is not known here, so `from` is checked just
// for being an integer of 0 or more.
Result<DraftPiece> parse_draft_piece(std::string_view body) {
  auto members = body_members(body);
  if (!members.is_ok()) return members.status();
  auto from_slice = member(*members, "from"), items_slice = member(*members, "items");
  if (!from_slice) return refused("`from` is missing.");
  if (!items_slice) return refused("`items` is missing.");
  DraftPiece out;
  auto from = json::parse(from_slice->of(body), nullptr, false);
  if (!from.is_number_integer() || from.get<std::int64_t>() < 0) {
    return refused("`from` must be the position of the piece's first item.");
  }
  out.from = from.get<std::int64_t>();
  auto elements = array_elements(body, *items_slice);
  if (!elements.is_ok()) return refused("`items` must be a list.");
  if (elements->empty()) return refused("the piece has no items.");
  out.items = std::move(*elements);
  // Passing `from` makes a refusal name the item's place in the whole run, not in this piece.
  if (auto s = read_items(body, out.items, &out.item_ids, out.from); !s.is_ok()) return s;
  return out;
}

}  // namespace tidora::service::ledger

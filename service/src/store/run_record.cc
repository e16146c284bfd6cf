/*
 * Turns the JSON body of a finished run into a RunRecord, stopping at the first problem found. The
 * body is first cut into top-level slices, whose presence and outer type are checked cheaply. Only
 * the members that are not lists are then parsed whole, and the job and summary fields are read
 * from them through one type-checking helper. The four lists stay as slices of the body and go to
 * read_run_lists at the end. Nothing is shared between calls except constant tables.
 */
#include "store/run_record.h"

#include <map>
#include <set>

#include "store/json_slices.h"
#include "store/run_record_lists.h"

namespace tidora::service::store {
namespace {

using nlohmann::json;

// Matching is exact and case-sensitive, so "editdelete" is refused.
const std::set<std::string> kActions = {"archive", "edit", "delete", "editDelete"};

Status wrong(const std::string& path, const std::string& what) {
  return bad_input("The run could not be recorded: `" + path + "` " + what + ".");
}

// Looks up `key` in `obj` and checks its type; `out` is set on success.
Status member(const json& obj, const std::string& key, const std::string& path, json::value_t type, const json** out,
              bool optional = false) {
  // A required member that is null counts as present and then fails the type check, so the message
  // says it has the wrong type, not that it is missing. An optional one treats null and absent
  // alike. `path` is only the prefix used in messages, such as "job.filters.".
  auto it = obj.find(key);
  if (it == obj.end() || (optional && it->is_null())) {
    if (optional) {
      *out = nullptr;
      return Status::ok();
    }
    return wrong(path + key, "is missing");
  }
  bool good = false;
  switch (type) {
    case json::value_t::string: good = it->is_string(); break;
    case json::value_t::object: good = it->is_object(); break;
    case json::value_t::array: good = it->is_array(); break;
    case json::value_t::boolean: good = it->is_boolean(); break;
    // Stands for any number here, so 3.0 or 2.5 passes as well; count() turns it into a whole
    // number.
    case json::value_t::number_integer: good = it->is_number(); break;
    default: good = false;
  }
  if (!good) {
    static const std::map<json::value_t, std::string> kNames = {{json::value_t::string, "must be a text"},
                                                                {json::value_t::object, "must be an object"},
                                                                {json::value_t::array, "must be a list"},
                                                                {json::value_t::boolean, "must be true or false"},
                                                                {json::value_t::number_integer, "must be a number"}};
    // `type` must be one of the five handled above, since at() throws for a key the map does not
    // hold.
    return wrong(path + key, kNames.at(type));
  }
  *out = &*it;
  return Status::ok();
}

// Drops the fraction and lifts negatives to zero: 2.9 becomes 2 and -3 becomes 0.
std::int64_t count(const json& v) {
  double d = v.get<double>();
  return d < 0 ? 0 : static_cast<std::int64_t>(d);
}

// What a value's first character says it is, for type messages without parsing it.
json::value_t kind_of(std::string_view text) {
  // The value must begin at the first character, as a leading space would be taken for a number.
  // Only that character is examined, so `{oops` still counts as an object here and is caught when
  // it is parsed.
  if (text.empty()) return json::value_t::discarded;
  switch (text[0]) {
    case '"': return json::value_t::string;
    case '{': return json::value_t::object;
    case '[': return json::value_t::array;
    case 't':
    case 'f': return json::value_t::boolean;
    case 'n': return json::value_t::null;
    default: return json::value_t::number_integer;
  }
}

}  // namespace

// Syntax errors and shape errors have different messages, so the steps below keep telling them
// apart.
Result<RunRecord> parse_run_record(std::string_view body) {
  auto members = object_members(body, Slice{0, body.size()});
  if (!members.is_ok()) {
    // Not shaped as an object: say whether it is JSON at all.
    auto any = json::parse(body, nullptr, false);
    if (any.is_discarded()) return bad_input("The request body is not valid JSON.");
    return bad_input("The run could not be recorded: the body must be a JSON object.");
  }
  std::map<std::string, Slice> by_key;
  for (const auto& [key, slice] : *members) {
    // The last of a repeated key wins; the earlier one must still be JSON.
    if (auto it = by_key.find(key);
        it != by_key.end() && json::parse(it->second.of(body), nullptr, false).is_discarded()) {
      return bad_input("The request body is not valid JSON.");
    }
    by_key[key] = slice;
  }
  using T = json::value_t;
  static const std::map<T, std::string> kNames = {{T::object, "must be an object"}, {T::array, "must be a list"}};
  // This order decides which problem is reported: if both `archiveRecords` and `job` are missing,
  // the message names `archiveRecords`.
  for (auto [key, type] : {std::pair{"archiveRecords", T::array},
                           {"items", T::array},
                           {"job", T::object},
                           {"logs", T::array},
                           {"mutatedItems", T::array},
                           {"summary", T::object}}) {
    auto it = by_key.find(key);
    if (it == by_key.end()) return wrong(key, "is missing");
    if (kind_of(it->second.of(body)) != type) return wrong(key, kNames.at(type));
  }
  // Members other than the lists are parsed whole; this also checks any unknown extra member.
  std::map<std::string, json> small;
  for (const auto& [key, slice] : by_key) {
    // Skipping the lists avoids building a full JSON tree for what may be the largest part of the
    // body.
    if (key == "archiveRecords" || key == "items" || key == "logs" || key == "mutatedItems") continue;
    auto v = json::parse(slice.of(body), nullptr, false);
    if (v.is_discarded()) return bad_input("The request body is not valid JSON.");
    small[key] = std::move(v);
  }

  RunRecord r;
  // The checks above ensure that both keys exist and hold objects. References into a std::map stay
  // valid when other keys are added, so the second lookup cannot disturb the first.
  const json& job = small["job"];
  const json& summary = small["summary"];
  const json* v = nullptr;
  if (auto s = member(job, "id", "job.", T::string, &v); !s.is_ok()) return s;
  r.job_id = v->get<std::string>();
  if (auto s = member(job, "action", "job.", T::string, &v); !s.is_ok()) return s;
  r.action = v->get<std::string>();
  if (!kActions.count(r.action)) return wrong("job.action", "must be archive, edit, delete or editDelete");
  // Only the type is checked here; the value that is kept comes from `summary.dryRun` below.
  if (auto s = member(job, "dryRun", "job.", T::boolean, &v); !s.is_ok()) return s;
  const json* filters = nullptr;
  if (auto s = member(job, "filters", "job.", T::object, &filters); !s.is_ok()) return s;
  if (auto s = member(*filters, "accountId", "job.filters.", T::string, &v); !s.is_ok()) return s;
  r.account_id = v->get<std::string>();
  // Copies the text as sent instead of dumping the parsed tree, so key order, spacing and number
  // spelling are preserved.
  r.job_json = std::string(by_key["job"].of(body));

  if (auto s = member(summary, "jobId", "summary.", T::string, &v); !s.is_ok()) return s;
  // Pairs each summary key with the field it fills, so a wrong `edited` is reported as
  // `summary.edited` before `deleted` is looked at.
  for (auto [key, out] : {std::pair{"matched", &r.matched},
                          {"archived", &r.archived},
                          {"edited", &r.edited},
                          {"deleted", &r.deleted},
                          {"skipped", &r.skipped}}) {
    if (auto s = member(summary, key, "summary.", T::number_integer, &v); !s.is_ok()) return s;
    *out = count(*v);
  }
  if (auto s = member(summary, "dryRun", "summary.", T::boolean, &v); !s.is_ok()) return s;
  r.dry_run = v->get<bool>();
  r.summary_json = std::string(by_key["summary"].of(body));

  // The slices are only ranges within `body`, which is why the body is passed along with them.
  RunLists lists{by_key["items"], by_key["mutatedItems"], by_key["archiveRecords"], by_key["logs"]};
  if (auto s = read_run_lists(body, lists, &r); !s.is_ok()) return s;
  return r;
}

}  // namespace tidora::service::store

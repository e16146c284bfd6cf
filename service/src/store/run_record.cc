#include "store/run_record.h"

#include <map>
#include <set>
#include <tuple>

namespace tidora::service::store {
namespace {

using nlohmann::json;

const std::set<std::string> kActions = {"archive", "edit", "delete", "editDelete"};
const std::set<std::string> kLevels = {"info", "success", "warning", "error"};

Status wrong(const std::string& path, const std::string& what) {
  return bad_input("The run could not be recorded: `" + path + "` " + what + ".");
}

// Looks up `key` in `obj` and checks its type; `out` is set on success.
Status member(const json& obj, const std::string& key, const std::string& path, json::value_t type,
              const json** out, bool optional = false) {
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
    case json::value_t::number_integer: good = it->is_number(); break;
    default: good = false;
  }
  if (!good) {
    static const std::map<json::value_t, std::string> kNames = {
        {json::value_t::string, "must be a text"},     {json::value_t::object, "must be an object"},
        {json::value_t::array, "must be a list"},      {json::value_t::boolean, "must be true or false"},
        {json::value_t::number_integer, "must be a number"}};
    return wrong(path + key, kNames.at(type));
  }
  *out = &*it;
  return Status::ok();
}

std::int64_t count(const json& v) {
  double d = v.get<double>();
  return d < 0 ? 0 : static_cast<std::int64_t>(d);
}

Status check_item(const json& item, const std::string& path, StoredItem* out) {
  if (!item.is_object()) return wrong(path, "must be an object");
  const json* id = nullptr;
  if (auto s = member(item, "id", path + ".", json::value_t::string, &id); !s.is_ok()) return s;
  out->id = id->get<std::string>();
  out->json = item.dump();
  return Status::ok();
}

}  // namespace

Result<RunRecord> parse_run_record(const json& body) {
  if (!body.is_object()) return bad_input("The run could not be recorded: the body must be a JSON object.");
  RunRecord r;
  const json *records, *items, *job, *logs, *mutated, *summary;
  using T = json::value_t;
  for (auto [key, type, out] : {std::tuple{"archiveRecords", T::array, &records}, {"items", T::array, &items},
                                {"job", T::object, &job}, {"logs", T::array, &logs},
                                {"mutatedItems", T::array, &mutated}, {"summary", T::object, &summary}}) {
    if (auto s = member(body, key, "", type, out); !s.is_ok()) return s;
  }

  const json* v = nullptr;
  if (auto s = member(*job, "id", "job.", T::string, &v); !s.is_ok()) return s;
  r.job_id = v->get<std::string>();
  if (auto s = member(*job, "action", "job.", T::string, &v); !s.is_ok()) return s;
  r.action = v->get<std::string>();
  if (!kActions.count(r.action)) return wrong("job.action", "must be archive, edit, delete or editDelete");
  if (auto s = member(*job, "dryRun", "job.", T::boolean, &v); !s.is_ok()) return s;
  const json* filters = nullptr;
  if (auto s = member(*job, "filters", "job.", T::object, &filters); !s.is_ok()) return s;
  if (auto s = member(*filters, "accountId", "job.filters.", T::string, &v); !s.is_ok()) return s;
  r.account_id = v->get<std::string>();
  r.job_json = job->dump();

  if (auto s = member(*summary, "jobId", "summary.", T::string, &v); !s.is_ok()) return s;
  for (auto [key, out] : {std::pair{"matched", &r.matched}, {"archived", &r.archived}, {"edited", &r.edited},
                          {"deleted", &r.deleted}, {"skipped", &r.skipped}}) {
    if (auto s = member(*summary, key, "summary.", T::number_integer, &v); !s.is_ok()) return s;
    *out = count(*v);
  }
  if (auto s = member(*summary, "dryRun", "summary.", T::boolean, &v); !s.is_ok()) return s;
  r.dry_run = v->get<bool>();
  r.summary_json = summary->dump();

  r.items.reserve(items->size());
  for (size_t i = 0; i < items->size(); ++i) {
    StoredItem it;
    if (auto s = check_item((*items)[i], "items[" + std::to_string(i) + "]", &it); !s.is_ok()) return s;
    r.items.push_back(std::move(it));
  }
  r.mutated.reserve(mutated->size());
  for (size_t i = 0; i < mutated->size(); ++i) {
    StoredItem it;
    if (auto s = check_item((*mutated)[i], "mutatedItems[" + std::to_string(i) + "]", &it); !s.is_ok()) return s;
    r.mutated.push_back(std::move(it));
  }
  r.copies.reserve(records->size());
  for (size_t i = 0; i < records->size(); ++i) {
    const json& rec = (*records)[i];
    std::string path = "archiveRecords[" + std::to_string(i) + "]";
    if (!rec.is_object()) return wrong(path, "must be an object");
    StoredCopy c;
    if (auto s = member(rec, "id", path + ".", T::string, &v); !s.is_ok()) return s;
    c.record_id = v->get<std::string>();
    if (auto s = member(rec, "jobId", path + ".", T::string, &v); !s.is_ok()) return s;
    c.job_id = v->get<std::string>();
    if (auto s = member(rec, "archivedAt", path + ".", T::string, &v); !s.is_ok()) return s;
    c.archived_at = v->get<std::string>();
    if (auto s = member(rec, "action", path + ".", T::string, &v); !s.is_ok()) return s;
    const json* item = nullptr;
    if (auto s = member(rec, "item", path + ".", T::object, &item); !s.is_ok()) return s;
    StoredItem si;
    if (auto s = check_item(*item, path + ".item", &si); !s.is_ok()) return s;
    c.item_id = si.id;
    c.json = rec.dump();
    r.copies.push_back(std::move(c));
  }
  r.logs.reserve(logs->size());
  for (size_t i = 0; i < logs->size(); ++i) {
    const json& e = (*logs)[i];
    std::string path = "logs[" + std::to_string(i) + "]";
    if (!e.is_object()) return wrong(path, "must be an object");
    for (const char* key : {"id", "time", "level", "message"}) {
      if (auto s = member(e, key, path + ".", T::string, &v); !s.is_ok()) return s;
    }
    if (!kLevels.count(e["level"].get<std::string>())) return wrong(path + ".level", "must be info, success, warning or error");
    r.logs.push_back(e.dump());
  }
  return r;
}

}  // namespace tidora::service::store

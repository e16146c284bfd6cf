#include "store/run_record.h"

#include <algorithm>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "store/json_slices.h"

namespace tidora::service::store {
namespace {

using nlohmann::json;

const std::set<std::string> kActions = {"archive", "edit", "delete", "editDelete"};
const std::set<std::string> kLevels = {"info", "success", "warning", "error"};

Status wrong(const std::string& path, const std::string& what) {
  return bad_input("The run could not be recorded: `" + path + "` " + what + ".");
}

// Looks up `key` in `obj` and checks its type; `out` is set on success.
Status member(const json& obj, const std::string& key, const std::string& path, json::value_t type, const json** out,
              bool optional = false) {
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
    static const std::map<json::value_t, std::string> kNames = {{json::value_t::string, "must be a text"},
                                                                {json::value_t::object, "must be an object"},
                                                                {json::value_t::array, "must be a list"},
                                                                {json::value_t::boolean, "must be true or false"},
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

// What a value's first character says it is, for type messages without parsing it.
json::value_t kind_of(std::string_view text) {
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

enum class ListKind { kItems, kMutated, kRecords, kLogs };

struct Task {
  ListKind list;
  size_t index;
  Slice slice;
};

struct Outcome {
  Status status;
  StoredItem item;
  StoredCopy copy;
  std::string log;
};

// What an element holds at its first two levels of object members, read by a SAX pass that builds
// no values: enough to check a list element without the cost of a full parse.
class ElementFacts final : public nlohmann::json_sax<json> {
 public:
  struct Fact {
    std::string path;  // "id", "item.id"
    json::value_t type;
    std::string text;  // for strings
  };

  bool parse(std::string_view text) {
    return json::sax_parse(text, this, nlohmann::detail::input_format_t::json, true, false) && !failed_;
  }
  json::value_t root() const { return root_; }
  // The last member at `path` (a repeated key counts as its last value), or nullptr.
  const Fact* find(const std::string& path) const {
    for (auto it = facts_.rbegin(); it != facts_.rend(); ++it) {
      if (it->path == path) return &*it;
    }
    return nullptr;
  }

  bool null() override { return value(json::value_t::null); }
  bool boolean(bool) override { return value(json::value_t::boolean); }
  bool number_integer(number_integer_t) override { return value(json::value_t::number_integer); }
  bool number_unsigned(number_unsigned_t) override { return value(json::value_t::number_integer); }
  bool number_float(number_float_t, const string_t&) override { return value(json::value_t::number_integer); }
  bool string(string_t& v) override { return value(json::value_t::string, &v); }
  bool binary(binary_t&) override { return value(json::value_t::binary); }
  bool start_object(std::size_t) override {
    value(json::value_t::object);
    stack_.push_back({true, {}});
    return true;
  }
  bool key(string_t& k) override {
    stack_.back().key = k;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    value(json::value_t::array);
    stack_.push_back({false, {}});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed_ = true;
    return false;
  }

 private:
  struct Level {
    bool object;
    std::string key;
  };
  bool value(json::value_t type, const std::string* text = nullptr) {
    if (stack_.empty()) {
      root_ = type;
      return true;
    }
    if (stack_.size() > 2) return true;
    for (const auto& level : stack_) {
      if (!level.object) return true;
    }
    std::string path = stack_.size() == 1 ? stack_[0].key : stack_[0].key + "." + stack_[1].key;
    facts_.push_back({std::move(path), type, text ? *text : std::string()});
    return true;
  }
  std::vector<Level> stack_;
  std::vector<Fact> facts_;
  json::value_t root_ = json::value_t::discarded;
  bool failed_ = false;
};

// A text member at `key` (under `prefix`, "" or "item.") of the element at `path`.
Status text_fact(const ElementFacts& f, const std::string& prefix, const std::string& key, const std::string& path,
                 std::string* out) {
  const auto* fact = f.find(prefix + key);
  if (!fact) return wrong(path + "." + prefix + key, "is missing");
  if (fact->type != json::value_t::string) return wrong(path + "." + prefix + key, "must be a text");
  if (out) *out = fact->text;
  return Status::ok();
}

Status check_element(const ElementFacts& f, std::string_view text, ListKind list, size_t index, Outcome* out) {
  switch (list) {
    case ListKind::kItems:
    case ListKind::kMutated: {
      std::string path =
          std::string(list == ListKind::kItems ? "items[" : "mutatedItems[") + std::to_string(index) + "]";
      if (f.root() != json::value_t::object) return wrong(path, "must be an object");
      if (auto s = text_fact(f, "", "id", path, &out->item.id); !s.is_ok()) return s;
      out->item.json = std::string(text);
      return Status::ok();
    }
    case ListKind::kRecords: {
      std::string path = "archiveRecords[" + std::to_string(index) + "]";
      if (f.root() != json::value_t::object) return wrong(path, "must be an object");
      StoredCopy& c = out->copy;
      if (auto s = text_fact(f, "", "id", path, &c.record_id); !s.is_ok()) return s;
      if (auto s = text_fact(f, "", "jobId", path, &c.job_id); !s.is_ok()) return s;
      if (auto s = text_fact(f, "", "archivedAt", path, &c.archived_at); !s.is_ok()) return s;
      if (auto s = text_fact(f, "", "action", path, nullptr); !s.is_ok()) return s;
      const auto* item = f.find("item");
      if (!item) return wrong(path + ".item", "is missing");
      if (item->type != json::value_t::object) return wrong(path + ".item", "must be an object");
      if (auto s = text_fact(f, "item.", "id", path, &c.item_id); !s.is_ok()) return s;
      c.json = std::string(text);
      return Status::ok();
    }
    case ListKind::kLogs: {
      std::string path = "logs[" + std::to_string(index) + "]";
      if (f.root() != json::value_t::object) return wrong(path, "must be an object");
      std::string level;
      for (const char* key : {"id", "time", "message"}) {
        if (auto s = text_fact(f, "", key, path, nullptr); !s.is_ok()) return s;
      }
      if (auto s = text_fact(f, "", "level", path, &level); !s.is_ok()) return s;
      if (!kLevels.count(level)) return wrong(path + ".level", "must be info, success, warning or error");
      out->log = std::string(text);
      return Status::ok();
    }
  }
  return Status::ok();
}

void run_tasks(std::string_view body, const std::vector<Task>& tasks, std::vector<Outcome>* outcomes) {
  outcomes->resize(tasks.size());
  auto work = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      std::string_view text = tasks[i].slice.of(body);
      ElementFacts facts;
      Outcome& out = (*outcomes)[i];
      if (!facts.parse(text)) {
        out.status = bad_input("The request body is not valid JSON.");
        continue;
      }
      out.status = check_element(facts, text, tasks[i].list, tasks[i].index, &out);
    }
  };
  // Large runs are checked on several threads; small ones are not worth the start-up.
  size_t threads = tasks.size() < 2000 ? 1 : std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
  if (threads == 1) {
    work(0, tasks.size());
    return;
  }
  std::vector<std::thread> pool;
  size_t per = (tasks.size() + threads - 1) / threads;
  for (size_t t = 0; t < threads; ++t) {
    size_t from = t * per, to = std::min(tasks.size(), from + per);
    if (from < to) pool.emplace_back(work, from, to);
  }
  for (auto& th : pool) th.join();
}

}  // namespace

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
    if (key == "archiveRecords" || key == "items" || key == "logs" || key == "mutatedItems") continue;
    auto v = json::parse(slice.of(body), nullptr, false);
    if (v.is_discarded()) return bad_input("The request body is not valid JSON.");
    small[key] = std::move(v);
  }

  RunRecord r;
  const json& job = small["job"];
  const json& summary = small["summary"];
  const json* v = nullptr;
  if (auto s = member(job, "id", "job.", T::string, &v); !s.is_ok()) return s;
  r.job_id = v->get<std::string>();
  if (auto s = member(job, "action", "job.", T::string, &v); !s.is_ok()) return s;
  r.action = v->get<std::string>();
  if (!kActions.count(r.action)) return wrong("job.action", "must be archive, edit, delete or editDelete");
  if (auto s = member(job, "dryRun", "job.", T::boolean, &v); !s.is_ok()) return s;
  const json* filters = nullptr;
  if (auto s = member(job, "filters", "job.", T::object, &filters); !s.is_ok()) return s;
  if (auto s = member(*filters, "accountId", "job.filters.", T::string, &v); !s.is_ok()) return s;
  r.account_id = v->get<std::string>();
  r.job_json = std::string(by_key["job"].of(body));

  if (auto s = member(summary, "jobId", "summary.", T::string, &v); !s.is_ok()) return s;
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

  std::vector<Task> tasks;
  for (auto [key, list] : {std::pair{"items", ListKind::kItems},
                           {"mutatedItems", ListKind::kMutated},
                           {"archiveRecords", ListKind::kRecords},
                           {"logs", ListKind::kLogs}}) {
    auto elements = array_elements(body, by_key[key]);
    if (!elements.is_ok()) return elements.status();
    for (size_t i = 0; i < elements->size(); ++i) tasks.push_back(Task{list, i, (*elements)[i]});
  }
  std::vector<Outcome> outcomes;
  run_tasks(body, tasks, &outcomes);
  // Tasks are in document order of the checks, so the first failure is the one to name.
  for (const auto& o : outcomes) {
    if (!o.status.is_ok()) return o.status;
  }
  for (size_t i = 0; i < tasks.size(); ++i) {
    Outcome& o = outcomes[i];
    switch (tasks[i].list) {
      case ListKind::kItems: r.items.push_back(std::move(o.item)); break;
      case ListKind::kMutated: r.mutated.push_back(std::move(o.item)); break;
      case ListKind::kRecords: r.copies.push_back(std::move(o.copy)); break;
      case ListKind::kLogs: r.logs.push_back(std::move(o.log)); break;
    }
  }
  return r;
}

}  // namespace tidora::service::store

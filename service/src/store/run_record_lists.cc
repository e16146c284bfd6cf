/*
 * Checks a run's four lists element by element and hands over their texts only once all have
 * passed. read_run_lists cuts each array into slices and queues a Task per element, run_tasks has
 * check_element fill the Outcome at the same position, and a last pass moves the outcomes into the
 * record. Worker threads only read the body and the tasks and write to separate outcomes, so they
 * need no lock. A failed call returns before the record is touched.
 */
#include "store/run_record_lists.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "store/run_record_element.h"

namespace tidora::service::store {
namespace {

using nlohmann::json;

enum class ListKind { kItems, kMutated, kRecords, kLogs };

// `index` is the element's place in its own list, used to name it in an error; its place among all
// tasks is what ties it to its Outcome.
struct Task {
  ListKind list;
  size_t index;
  Slice slice;
};

// Only the member that fits the task's list is filled: `item` for items and mutated items, `copy`
// for records, `log` for logs. After a failed check it may be half filled, and is not used.
struct Outcome {
  Status status;
  StoredItem item;
  StoredCopy copy;
  std::string log;
};

Status wrong(const std::string& path, const std::string& what) {
  return bad_input("The run could not be recorded: `" + path + "` " + what + ".");
}

// The readers one thread uses, one per kind of list, each noting the members its checks read.
struct Readers {
  // A member must be listed here to be found later; one left out would be reported as missing.
  // Items and mutated items share this reader.
  ElementReader items{{"id"}};
  // `item` is noted beside `item.id` so that a missing item and one that is not an object each get
  // their own message.
  ElementReader records{{"id", "jobId", "archivedAt", "action", "item", "item.id"}};
  ElementReader logs{{"id", "time", "message", "level"}};
};

// A text member of a stored list's element at `path` (as "items[3]"), refused when missing or not a
// text; `out` gets its text.
Status read_text_member(const ElementReader& r, std::string_view member, const std::string& path, std::string* out) {
  const auto* field = r.find(member);
  if (!field) return wrong(path + "." + std::string(member), "is missing");
  // A null counts as present but of the wrong type, while an empty text passes.
  if (field->type != json::value_t::string) return wrong(path + "." + std::string(member), "must be a text");
  if (out) *out = field->text;
  return Status::ok();
}

// Each case calls read first, since find answers from the element last read, then checks members
// in a fixed order, so the first bad one names the error.
Status check_element(Readers& readers, std::string_view text, ListKind list, size_t index, Outcome* out) {
  auto not_json = [] { return bad_input("The request body is not valid JSON."); };
  switch (list) {
    case ListKind::kItems:
    case ListKind::kMutated: {
      ElementReader& r = readers.items;
      if (!r.read(text)) return not_json();
      std::string path =
          std::string(list == ListKind::kItems ? "items[" : "mutatedItems[") + std::to_string(index) + "]";
      if (r.root() != json::value_t::object) return wrong(path, "must be an object");
      if (auto s = read_text_member(r, "id", path, &out->item.id); !s.is_ok()) return s;
      // Copies the element out of the body as sent, members that were not checked included.
      out->item.json = std::string(text);
      return Status::ok();
    }
    case ListKind::kRecords: {
      ElementReader& r = readers.records;
      if (!r.read(text)) return not_json();
      std::string path = "archiveRecords[" + std::to_string(index) + "]";
      if (r.root() != json::value_t::object) return wrong(path, "must be an object");
      StoredCopy& c = out->copy;
      if (auto s = read_text_member(r, "id", path, &c.record_id); !s.is_ok()) return s;
      if (auto s = read_text_member(r, "jobId", path, &c.job_id); !s.is_ok()) return s;
      if (auto s = read_text_member(r, "archivedAt", path, &c.archived_at); !s.is_ok()) return s;
      // The action must be there as a text, but its value is not checked; it is kept within the
      // copy's JSON.
      if (auto s = read_text_member(r, "action", path, nullptr); !s.is_ok()) return s;
      const auto* item = r.find("item");
      if (!item) return wrong(path + ".item", "is missing");
      if (item->type != json::value_t::object) return wrong(path + ".item", "must be an object");
      if (auto s = read_text_member(r, "item.id", path, &c.item_id); !s.is_ok()) return s;
      c.json = std::string(text);
      return Status::ok();
    }
    case ListKind::kLogs: {
      ElementReader& r = readers.logs;
      if (!r.read(text)) return not_json();
      std::string path = "logs[" + std::to_string(index) + "]";
      if (r.root() != json::value_t::object) return wrong(path, "must be an object");
      std::string level;
      for (const char* key : {"id", "time", "message"}) {
        if (auto s = read_text_member(r, key, path, nullptr); !s.is_ok()) return s;
      }
      if (auto s = read_text_member(r, "level", path, &level); !s.is_ok()) return s;
      // The comparison is exact, so "Info" is refused.
      if (level != "info" && level != "success" && level != "warning" && level != "error")
        return wrong(path + ".level", "must be info, success, warning or error");
      out->log = std::string(text);
      return Status::ok();
    }
  }
  return Status::ok();
}

void run_tasks(std::string_view body, const std::vector<Task>& tasks, std::vector<Outcome>* outcomes) {
  // Sized before any thread starts, so that no outcome moves while another thread writes to its
  // own.
  outcomes->resize(tasks.size());
  auto work = [&](size_t from, size_t to) {
    Readers readers;
    for (size_t i = from; i < to; ++i) {
      (*outcomes)[i].status =
          check_element(readers, tasks[i].slice.of(body), tasks[i].list, tasks[i].index, &(*outcomes)[i]);
    }
  };
  // Large runs are checked on several threads; small ones are not worth the start-up.
  size_t threads = tasks.size() < 2000 ? 1 : std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
  // hardware_concurrency may answer 0 when the count is unknown; the max above makes that 1, and
  // the work then runs on the calling thread.
  if (threads == 1) {
    work(0, tasks.size());
    return;
  }
  std::vector<std::thread> pool;
  // Rounded up so that no task is left over: 10,001 tasks on 8 threads give 1,251 each, and the
  // last thread takes the remaining 1,244.
  size_t per = (tasks.size() + threads - 1) / threads;
  for (size_t t = 0; t < threads; ++t) {
    size_t from = t * per, to = std::min(tasks.size(), from + per);
    if (from < to) pool.emplace_back(work, from, to);
  }
  // The workers hold references to this call's variables, so they must end before it returns;
  // destroying an unjoined thread would also end the process.
  for (auto& th : pool) th.join();
}

}  // namespace

Status read_run_lists(std::string_view body, const RunLists& lists, RunRecord* record) {
  std::vector<Task> tasks;
  for (auto [slice, list] : {std::pair{lists.items, ListKind::kItems},
                             {lists.mutated, ListKind::kMutated},
                             {lists.copies, ListKind::kRecords},
                             {lists.logs, ListKind::kLogs}}) {
    auto elements = array_elements(body, slice);
    // An array that cannot be split fails the call before any element is checked, so it is
    // reported ahead of a bad element in an earlier list.
    if (!elements.is_ok()) return elements.status();
    for (size_t i = 0; i < elements->size(); ++i) tasks.push_back(Task{list, i, (*elements)[i]});
  }
  std::vector<Outcome> outcomes;
  run_tasks(body, tasks, &outcomes);
  // Tasks are in document order of the checks, so the first failure is the one to name.
  for (const auto& o : outcomes) {
    if (!o.status.is_ok()) return o.status;
  }
  // Tasks and outcomes share positions, so each list keeps the order it was sent in, however the
  // threads finished.
  for (size_t i = 0; i < tasks.size(); ++i) {
    Outcome& o = outcomes[i];
    switch (tasks[i].list) {
      case ListKind::kItems: record->items.push_back(std::move(o.item)); break;
      case ListKind::kMutated: record->mutated.push_back(std::move(o.item)); break;
      case ListKind::kRecords: record->copies.push_back(std::move(o.copy)); break;
      case ListKind::kLogs: record->logs.push_back(std::move(o.log)); break;
    }
  }
  return Status::ok();
}

}  // namespace tidora::service::store

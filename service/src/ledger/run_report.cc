#include "ledger/run_report.h"

#include <array>
#include <utility>

#include "ledger/ledger_rows.h"
#include "store/copy_export.h"

namespace tidora::service::ledger::report {

using store::csv_cell;
using store::Database;
using store::export_json_text;
using store::item_link;
using store::text_or_empty;
namespace {

using nlohmann::json;

// Outcome words and what a person reads for each, in the order the report lists its counts.
constexpr std::array<std::pair<const char*, const char*>, 13> kOutcomes = {{
    {"voteCleared", "Vote cleared"},
    {"unsaved", "Unsaved"},
    {"unhidden", "Unhidden"},
    {"replacedDeleted", "Replaced and deleted"},
    {"deletedWithoutReplacement", "Deleted without a replacement"},
    {"deleted", "Deleted"},
    {"replaced", "Replaced"},
    {"saved", "Copy saved"},
    {"cannotBeReplaced", "Cannot be replaced"},
    {"skipped", "Skipped"},
    {"failed", "Failed"},
    {"checked", "Checked in the preview"},
    {"notReached", "Not reached"},
}};

// An item's outcome from its state, its times and the run's action (?1), in SQL so a page can be
// filtered by it. A post Reddit never lets anyone edit (not a self post) that a Replace-only run
// left is "cannot be replaced"; an item replaced in a Replace + delete run whose delete has not
// come is "not reached" for its delete, but its text reads the replacement: "replaced".
// A trace's undo is kept as its delete, and said as what it was.
constexpr const char* kOutcomeSql =
    "CASE"
    " WHEN state = 'deleted' AND json_extract(item_json, '$.type') = 'vote' THEN 'voteCleared'"
    " WHEN state = 'deleted' AND json_extract(item_json, '$.type') = 'saved' THEN 'unsaved'"
    " WHEN state = 'deleted' AND json_extract(item_json, '$.type') = 'hidden' THEN 'unhidden'"
    " WHEN state = 'deleted' AND replaced_at IS NOT NULL THEN 'replacedDeleted'"
    " WHEN state = 'deleted' AND ?1 = 'editDelete' THEN 'deletedWithoutReplacement'"
    " WHEN state = 'deleted' THEN 'deleted'"
    " WHEN state = 'replaced' THEN 'replaced'"
    " WHEN state = 'copied' AND ?1 = 'archive' THEN 'saved'"
    " WHEN state = 'skipped' AND ?1 = 'edit' AND json_extract(item_json, '$.type') = 'post'"
    "  AND json_extract(item_json, '$.raw.is_self') = 0 THEN 'cannotBeReplaced'"
    " WHEN state = 'skipped' THEN 'skipped'"
    " WHEN state = 'failed' THEN 'failed'"
    " WHEN state = 'checked' THEN 'checked'"
    " ELSE 'notReached' END";

class CsvWriter : public Writer {
 public:
  std::string begin() override {
    // A byte order mark, so spreadsheets read the file as UTF-8.
    return "\xEF\xBB\xBFposition,outcome,reason,type,subreddit,created_at,title,text,item_id,link,updated_at\r\n";
  }
  std::string rows(const json& items) override {
    std::string out;
    for (const auto& row : items) {
      const json& item = row.contains("item") ? row["item"] : json::object();
      std::string line = csv_cell(std::to_string(row.value("position", std::int64_t{0})));
      for (const auto& cell : {text_or_empty(row, "label"), text_or_empty(row, "reason"), text_or_empty(item, "type"),
                               text_or_empty(item, "location"), text_or_empty(item, "createdAt"),
                               text_or_empty(item, "title"), text_or_empty(item, "body"), text_or_empty(row, "itemId"),
                               item_link(item), text_or_empty(row, "updatedAt")}) {
        line += ',' + csv_cell(cell);
      }
      out += line + "\r\n";
    }
    return out;
  }
  std::string end() override { return ""; }
};

class JsonWriter : public Writer {
 public:
  JsonWriter(std::int64_t run, std::string at) : run_(run), at_(std::move(at)) {}
  std::string begin() override {
    return "{\"runId\":" + std::to_string(run_) + ",\"exportedAt\":" + export_json_text(at_) + ",\"items\":[\n";
  }
  std::string rows(const json& items) override {
    std::string out;
    for (const auto& row : items) {
      out += (first_ ? "" : ",\n") + export_json_text(row);
      first_ = false;
    }
    return out;
  }
  std::string end() override { return "\n]}\n"; }

 private:
  std::int64_t run_;
  std::string at_;
  bool first_ = true;
};

}  // namespace

bool known_outcome(const std::string& outcome) {
  if (outcome == "all") return true;
  for (const auto& [word, label] : kOutcomes) {
    if (outcome == word) return true;
  }
  return false;
}

std::string outcome_label(const std::string& outcome) {
  for (const auto& [word, label] : kOutcomes) {
    if (outcome == word) return label;
  }
  return outcome;
}

Result<json> page(Database& db, std::int64_t run, const std::string& outcome, std::int64_t from, int limit,
                  bool counts) {
  if (!known_outcome(outcome)) {
    std::string words;
    for (const auto& [word, label] : kOutcomes) words += std::string(words.empty() ? "" : ", ") + word;
    return bad_input("`outcome` must be all or one of " + words + ", not \"" + outcome + "\".");
  }
  auto run_row = ledger::run_row(db, run);
  if (!run_row.is_ok()) return run_row.status();
  auto head = ledger::head_json(db, run);
  if (!head.is_ok()) return head.status();
  const std::string& action = run_row->action;

  std::string sql = std::string(
                        "SELECT position, item_id, outcome, reason, updated_at, item_json FROM (SELECT position, "
                        "item_id, reason, updated_at, item_json, ") +
                    kOutcomeSql + " AS outcome FROM ledger_items WHERE run_id = ?2 AND position >= ?3)" +
                    (outcome == "all" ? "" : " WHERE outcome = ?5") + " ORDER BY position LIMIT ?4";
  auto stmt = db.reuse(sql);
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, action).bind(2, run).bind(3, from).bind(4, std::int64_t{limit});
  if (outcome != "all") stmt->bind(5, outcome);
  json items = json::array();
  std::int64_t last = -1;
  Status error;
  while (stmt->step(&error)) {
    last = stmt->column_int(0);
    std::string word = stmt->column_text(2);
    items.push_back(json{{"position", last},
                         {"itemId", stmt->column_text(1)},
                         {"outcome", word},
                         {"label", outcome_label(word)},
                         {"reason", stmt->column_is_null(3) ? json(nullptr) : json(stmt->column_text(3))},
                         {"updatedAt", stmt->column_is_null(4) ? json(nullptr) : json(stmt->column_text(4))},
                         {"item", json::parse(stmt->column_text(5), nullptr, false)}});
  }
  if (!error.is_ok()) return error;
  bool more = static_cast<int>(items.size()) == limit;
  json out = {{"run", std::move(*head)}, {"items", std::move(items)}, {"next", more ? json(last + 1) : json(nullptr)}};
  if (counts) {
    auto count = db.reuse(std::string("SELECT ") + kOutcomeSql +
                          " AS outcome, COUNT(*) FROM ledger_items WHERE run_id = ?2 GROUP BY outcome");
    if (!count.is_ok()) return count.status();
    count->bind(1, action).bind(2, run);
    json by = json::object();
    for (const auto& [word, label] : kOutcomes) by[word] = 0;
    while (count->step(&error)) by[count->column_text(0)] = count->column_int(1);
    if (!error.is_ok()) return error;
    out["counts"] = std::move(by);
  }
  return out;
}

Result<Format> parse_format(const std::string& text) {
  if (text == "csv") return Format::kCsv;
  if (text == "json") return Format::kJson;
  return bad_input("Choose the report's format: csv or json.");
}

std::string file_name(Format format, std::int64_t run) {
  return "tidora-run-" + std::to_string(run) + "-report." + (format == Format::kCsv ? "csv" : "json");
}

std::string content_type(Format format) {
  return format == Format::kCsv ? "text/csv; charset=utf-8" : "application/json; charset=utf-8";
}

std::unique_ptr<Writer> Writer::make(Format format, std::int64_t run, std::string exported_at) {
  if (format == Format::kCsv) return std::make_unique<CsvWriter>();
  return std::make_unique<JsonWriter>(run, std::move(exported_at));
}

}  // namespace tidora::service::ledger::report

/*
 * Stores, lists, renames and deletes named presets in the `presets` table and hands each one back
 * as JSON. Saving and renaming clean the name, check that it is free within the preset's account,
 * write the row, then read it back by id, so callers get what the table holds. The account is
 * taken from the job's filters on saving and from the stored row on renaming. Failures travel up
 * as a Status; no state is kept outside the database.
 */
#include "store/preset_store.h"
#include "core/json_depth.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/case_fold.h"

namespace tidora::service::store {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Without this, text of only whitespace would reach `substr` with `npos` as its start, which
  // throws.
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  // For "  a b ", first is 2 and last is 4, so three characters are kept and the inner space
  // survives.
  return text.substr(first, last - first + 1);
}

Result<std::string> checked_name(const std::string& name) {
  auto clean = trimmed(name);
  if (clean.empty()) return bad_input("Give the preset a name.");
  std::size_t characters = 0;
  // Counts UTF-8 code points, not bytes, by passing over continuation bytes (10xxxxxx): "é" is C3
  // A9, where C3 counts and A9 does not, giving 1.
  for (unsigned char c : clean) characters += (c & 0xC0) != 0x80 ? 1 : 0;
  if (characters > kMaxPresetName) {
    return bad_input("The preset name is too long; use at most " + std::to_string(kMaxPresetName) + " characters.");
  }
  return clean;
}

// The account a job's filters name ("" for none): the account its preset belongs to.
std::string job_account(const nlohmann::json& job) {
  auto filters = job.find("filters");
  if (filters == job.end() || !filters->is_object()) return "";
  auto account = filters->find("accountId");
  return account != filters->end() && account->is_string() ? account->get<std::string>() : "";
}

// Whether another preset of the account (not `except`) already has the name, in any letter case of
// any script: the names are few, so each is folded here rather than by SQLite, whose own rule
// knows only A-Z.
Result<bool> name_taken(Database* db, const std::string& name, std::int64_t except, const std::string& account_id) {
  // Presets that name no account share the account "", so their names must differ from one another
  // too.
  auto stmt = db->prepare("SELECT name FROM presets WHERE id <> ?1 AND account_id = ?2");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, except).bind(2, account_id);
  const std::string wanted = folded_for_comparison(name);
  Status error;
  while (stmt->step(&error)) {
    if (folded_for_comparison(stmt->column_text(0)) == wanted) return true;
  }
  // `step` returns false both at the last row and on a failure; only `error` tells them apart, and
  // a failed scan must not pass for a free name.
  if (!error.is_ok()) return error;
  return false;
}

Status taken(const std::string& name) {
  return Status::error(ErrorKind::kConflict,
                       "A preset named \u201c" + name + "\u201d already exists; choose another name.");
}

Result<nlohmann::json> preset_by_id(Database* db, std::int64_t id) {
  auto stmt = db->prepare("SELECT id, name, job_json, created_at, updated_at, account_id FROM presets WHERE id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, id);
  Status error;
  if (!stmt->step(&error))
    return error.is_ok() ? Status::error(ErrorKind::kNotFound, "That preset no longer exists.") : error;
  // A stored job that does not come back as an object is replaced by {}, so one bad row does not
  // fail a whole listing.
  auto job = parse_bounded(stmt->column_text(2));
  return nlohmann::json{{"id", "preset-" + std::to_string(stmt->column_int(0))},
                        {"name", stmt->column_text(1)},
                        {"job", job.is_object() ? job : nlohmann::json::object()},
                        {"accountId", stmt->column_text(5)},
                        {"createdAt", stmt->column_text(3)},
                        {"updatedAt", stmt->column_text(4)}};
}

}  // namespace

Result<nlohmann::json> list_presets(Database* db, const std::optional<std::string>& account_id) {
  // With no account given, ?1 stays unbound, which SQLite reads as NULL, so the first condition
  // holds for every row.
  auto stmt = db->prepare("SELECT id, name FROM presets WHERE ?1 IS NULL OR account_id = ?1 ORDER BY id");
  if (!stmt.is_ok()) return stmt.status();
  if (account_id) stmt->bind(1, *account_id);
  std::vector<std::pair<std::string, std::int64_t>> by_name;
  Status error;
  while (stmt->step(&error)) by_name.emplace_back(folded_for_comparison(stmt->column_text(1)), stmt->column_int(0));
  if (!error.is_ok()) return error;
  // Names that fold alike, as two accounts may have, stay in id order because the sort is stable
  // and the query ordered by id.
  std::stable_sort(by_name.begin(), by_name.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto out = nlohmann::json::array();
  for (const auto& [folded, id] : by_name) {
    auto preset = preset_by_id(db, id);
    if (!preset.is_ok()) return preset.status();
    out.push_back(std::move(*preset));
  }
  return out;
}

Result<nlohmann::json> save_preset(Database* db, const std::string& name, const nlohmann::json& job,
                                   const std::string& now) {
  auto clean = checked_name(name);
  if (!clean.is_ok()) return clean.status();
  if (!job.is_object()) return bad_input("The preset's job must be a JSON object.");
  const std::string account_id = job_account(job);
  // Row ids start at 1, so -1 excludes no preset.
  auto is_taken = name_taken(db, *clean, -1, account_id);
  if (!is_taken.is_ok()) return is_taken.status();
  if (*is_taken) return taken(*clean);
  // ?3 is used twice, so a new preset starts with equal created and updated times.
  auto stmt = db->prepare(
      "INSERT INTO presets (name, job_json, created_at, updated_at, account_id) VALUES (?1, ?2, ?3, ?3, ?4)");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, *clean).bind(2, job.dump()).bind(3, now).bind(4, account_id);
  if (auto s = stmt->run(); !s.is_ok()) return s;
  return preset_by_id(db, db->last_insert_id());
}

Result<nlohmann::json> rename_preset(Database* db, std::int64_t id, const std::string& name, const std::string& now) {
  auto clean = checked_name(name);
  if (!clean.is_ok()) return clean.status();
  // Gives the not-found answer, since an UPDATE that matches no row still succeeds, and the
  // account the name is checked in.
  auto existing = preset_by_id(db, id);
  if (!existing.is_ok()) return existing.status();
  // Passing the preset's own id lets it change only letter case, such as "News" to "news".
  auto is_taken = name_taken(db, *clean, id, (*existing)["accountId"].get<std::string>());
  if (!is_taken.is_ok()) return is_taken.status();
  if (*is_taken) return taken(*clean);
  auto stmt = db->prepare("UPDATE presets SET name = ?1, updated_at = ?2 WHERE id = ?3");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, *clean).bind(2, now).bind(3, id);
  if (auto s = stmt->run(); !s.is_ok()) return s;
  return preset_by_id(db, id);
}

Status delete_preset(Database* db, std::int64_t id) {
  // A DELETE that matches no row succeeds, so the lookup is what reports a missing preset.
  auto existing = preset_by_id(db, id);
  if (!existing.is_ok()) return existing.status();
  auto stmt = db->prepare("DELETE FROM presets WHERE id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, id);
  return stmt->run();
}

}  // namespace tidora::service::store

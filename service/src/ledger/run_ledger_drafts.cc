// RunLedger: a run registered in pieces. The pieces wait in ledger_drafts and ledger_draft_items
// until the last one is in; the run is then made from them in one transaction, so a crash keeps
// the run whole or not at all, as a registration in one request does, while each request stays
// the size of one piece.
#include "ledger/ledger_registration.h"
#include "ledger/ledger_rows.h"
#include "ledger/run_ledger.h"

namespace tidora::service::ledger {

using store::Database;
using store::Transaction;
namespace {

using nlohmann::json;

// Items inserted by one statement: well inside SQLite's limit on bound values (three a row).
constexpr size_t kRowsPerInsert = 200;

Status conflict(const std::string& m) { return Status::error(ErrorKind::kConflict, m); }

// The answer for an id with no row in ledger_drafts. A registered draft and a replaced one both
// lose their row, so the two cannot be told apart here and the message names both.
Status no_draft(std::int64_t draft) {
  return Status::error(ErrorKind::kNotFound, "There is no run being registered with the id " + std::to_string(draft) +
                                                 " (it was registered, or a newer one took its place).");
}

// A draft as stored. Pieces are accepted only where `received` stands, so the stored positions run
// from 0 to `received` - 1 without a gap, and `received` is also the position the next piece must
// start at.
struct DraftRow {
  json job;
  std::string job_text;
  std::int64_t total = 0, received = 0;
  std::optional<std::int64_t> retry_of;
};

Result<DraftRow> draft_row(Database& db, std::int64_t draft) {
  auto stmt = db.reuse("SELECT job_json, total, received, retry_of FROM ledger_drafts WHERE id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, draft);
  Status error;
  // A false step means either no row or a failed read; only `error` tells them apart, so a
  // database failure is not answered as an unknown draft.
  if (!stmt->step(&error)) return error.is_ok() ? no_draft(draft) : error;
  DraftRow row;
  row.job_text = stmt->column_text(0);
  // Parsing with exceptions off gives a discarded value for unreadable text instead of throwing;
  // register_draft catches that with its is_object check.
  row.job = json::parse(row.job_text, nullptr, false);
  row.total = stmt->column_int(1);
  row.received = stmt->column_int(2);
  if (!stmt->column_is_null(3)) row.retry_of = stmt->column_int(3);
  return row;
}

json progress(std::int64_t draft, std::int64_t received, std::int64_t total) {
  return json{{"draftId", draft}, {"received", received}, {"total", total}};
}

}  // namespace

Result<json> RunLedger::start_draft(const json& body) {
  auto start = ledger::parse_draft_start(body);
  if (!start.is_ok()) return start.status();
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  std::string now = iso_utc(clock_.now());
  auto out = (*history)->locked([&](Database& db) -> Result<json> {
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    // Refuses before any item is sent; register_draft meets the same rule again, since another run
    // may start while the pieces come in. `driven` takes leases_mu_ while the history's lock is
    // held, so nothing may wait for the history's lock while holding leases_mu_.
    if (auto s = ledger::refuse_if_unfinished(db, start->job["filters"]["accountId"].get<std::string>(),
                                              [this](std::int64_t r) { return driven(r); });
        !s.is_ok())
      return s;
    // One page registers at a time: a draft it abandoned (a reload, a crash) goes.
    if (auto s = db.exec("DELETE FROM ledger_drafts"); !s.is_ok()) return s;
    auto insert = db.reuse("INSERT INTO ledger_drafts (job_json, total, retry_of, created_at) VALUES (?1, ?2, ?3, ?4)");
    if (!insert.is_ok()) return insert.status();
    insert->bind(1, start->job.dump()).bind(2, start->total);
    if (start->retry_of)
      insert->bind(3, *start->retry_of);
    else
      insert->bind_null(3);
    insert->bind(4, now);
    if (auto s = insert->run(); !s.is_ok()) return s;
    std::int64_t id = db.last_insert_id();
    if (auto s = tx.commit(); !s.is_ok()) return s;
    return progress(id, 0, start->total);
  });
  if (out.is_ok()) (*history)->request_checkpoint();
  return out;
}

// Stores one piece and moves `received` forward. The checks run in order: already in, out of
// order, past the total. With 400 received, a piece from 200 of 200 items is answered as it
// stands, while one from 200 of 300 items is refused, because an overlapping piece is not trimmed.
Result<json> RunLedger::add_to_draft(std::int64_t draft, std::string_view body) {
  auto piece = ledger::parse_draft_piece(body);
  if (!piece.is_ok()) return piece.status();
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto out = (*history)->locked([&](Database& db) -> Result<json> {
    auto row = draft_row(db, draft);
    if (!row.is_ok()) return row.status();
    auto count = static_cast<std::int64_t>(piece->items.size());
    // A piece sent again after its answer was lost: it is in already.
    if (piece->from + count <= row->received) return progress(draft, row->received, row->total);
    if (piece->from != row->received) {
      return conflict("The run's items must come in order: the next piece starts at item " +
                      std::to_string(row->received) + ", not " + std::to_string(piece->from) + ".");
    }
    // Keeps `received` from ever passing `total`, so register_draft can take a draft that is not
    // short as complete.
    if (piece->from + count > row->total) {
      return bad_input("The run could not be registered: it was started with " + std::to_string(row->total) +
                       " items, and this piece goes past them.");
    }
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    // A piece of 450 items goes in as statements of 200, 200 and 50 rows.
    for (size_t from = 0; from < piece->items.size(); from += kRowsPerInsert) {
      size_t rows = std::min(kRowsPerInsert, piece->items.size() - from);
      auto insert =
          db.reuse(ledger::insert_rows_sql("ledger_draft_items (draft_id, position, item_id, item_json)", rows));
      if (!insert.is_ok()) return insert.status();
      insert->bind(1, draft);
      for (size_t i = 0; i < rows; ++i) {
        // Value 1, the draft's id, is shared by all rows; row `i` then takes three of its own: 2
        // to 4 for the first row, 599 to 601 for the 200th.
        int at = static_cast<int>(2 + 3 * i);
        // `from` counts within the piece and `piece->from` within the run: in a piece starting at
        // 400, row 5 of the second statement gets position 605.
        insert->bind(at, piece->from + static_cast<std::int64_t>(from + i)).bind(at + 1, piece->item_ids[from + i]);
        insert->bind(at + 2, piece->items[from + i].of(body));
      }
      if (auto s = insert->run(); !s.is_ok()) return s;
    }
    // Committed together with the rows: if the count and the rows could part in a crash, a piece
    // sent again would be stored twice or passed over.
    auto update = db.reuse("UPDATE ledger_drafts SET received = ?1 WHERE id = ?2");
    if (!update.is_ok()) return update.status();
    update->bind(1, row->received + count).bind(2, draft);
    if (auto s = update->run(); !s.is_ok()) return s;
    if (auto s = tx.commit(); !s.is_ok()) return s;
    return progress(draft, row->received + count, row->total);
  });
  if (out.is_ok()) (*history)->request_checkpoint();
  return out;
}

Result<json> RunLedger::register_draft(std::int64_t draft) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  std::string now = iso_utc(clock_.now());
  auto run = (*history)->locked([&](Database& db) -> Result<std::int64_t> {
    auto row = draft_row(db, draft);
    if (!row.is_ok()) return row.status();
    if (row->received < row->total) {
      return conflict("The run cannot be registered yet: " + std::to_string(row->received) + " of its " +
                      std::to_string(row->total) + " items have come.");
    }
    if (!row->job.is_object()) return internal_error("The run's settings could not be read back.");
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    // The run gets the job text as stored, not a new dump of the parsed job. Its id is needed
    // before the items can move.
    auto id = ledger::create_run(db, row->job, row->job_text, row->total, row->retry_of, now,
                                 [this](std::int64_t r) { return driven(r); });
    if (!id.is_ok()) return id.status();
    // The items are copied inside the database with their positions unchanged, so a large run is
    // not loaded into memory here.
    auto move = db.reuse(
        "INSERT INTO ledger_items (run_id, position, item_id, item_json) "
        "SELECT ?1, position, item_id, item_json FROM ledger_draft_items WHERE draft_id = ?2 ORDER BY position");
    if (!move.is_ok()) return move.status();
    move->bind(1, *id).bind(2, draft);
    if (auto s = move->run(); !s.is_ok()) return s;
    // Dropped in the transaction that makes the run, so a repeated register_draft finds no draft
    // rather than making a second run.
    auto drop = db.reuse("DELETE FROM ledger_drafts WHERE id = ?1");
    if (!drop.is_ok()) return drop.status();
    drop->bind(1, draft);
    if (auto s = drop->run(); !s.is_ok()) return s;
    if (auto s = tx.commit(); !s.is_ok()) return s;
    return *id;
  });
  if (!run.is_ok()) return run.status();
  (*history)->request_checkpoint();
  // The run is already committed, so it stays even when drive fails to read its head.
  return drive(*run);
}

}  // namespace tidora::service::ledger

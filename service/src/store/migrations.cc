#include "store/migrations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tidora::service::store {
namespace {

// Step N brings the schema from version N-1 to N.
const std::vector<std::string>& steps() {
  static const std::vector<std::string> kSteps = {
      // 1: recorded runs, the items they touched (one list per role and run), saved copies and job
      // logs. Saved copies have no unique key on their record id: a later copy of the same item is
      // added beside the first.
      R"sql(
        CREATE TABLE runs (
          id INTEGER PRIMARY KEY AUTOINCREMENT,
          job_id TEXT NOT NULL,
          account_id TEXT NOT NULL,
          action TEXT NOT NULL,
          dry_run INTEGER NOT NULL,
          matched INTEGER NOT NULL,
          archived INTEGER NOT NULL,
          edited INTEGER NOT NULL,
          deleted INTEGER NOT NULL,
          skipped INTEGER NOT NULL,
          recorded_at TEXT NOT NULL,
          job_json TEXT NOT NULL,
          summary_json TEXT NOT NULL
        );
        CREATE INDEX runs_by_account ON runs(account_id, dry_run);
        CREATE TABLE run_items (
          run_id INTEGER NOT NULL REFERENCES runs(id),
          role TEXT NOT NULL CHECK (role IN ('done', 'changed')),
          items_json TEXT NOT NULL
        );
        CREATE INDEX run_items_by_run ON run_items(run_id);
        CREATE TABLE saved_copies (
          seq INTEGER PRIMARY KEY AUTOINCREMENT,
          run_id INTEGER NOT NULL REFERENCES runs(id),
          record_id TEXT NOT NULL,
          job_id TEXT NOT NULL,
          item_id TEXT NOT NULL,
          archived_at TEXT NOT NULL,
          stored_at TEXT NOT NULL,
          record_json TEXT NOT NULL
        );
        CREATE INDEX saved_copies_by_record ON saved_copies(record_id);
        CREATE TABLE job_logs (
          seq INTEGER PRIMARY KEY AUTOINCREMENT,
          run_id INTEGER NOT NULL REFERENCES runs(id),
          entry_json TEXT NOT NULL
        );
      )sql",
      // 2: the run ledger. A live run is registered (as a row of `runs`, so account totals count it
      // from its first item) before its first item, with every item in run order; each item then
      // records where it stands as the run goes. The counters on ledger_runs are the number of items
      // in each state, kept with every change so a run's head is read without a scan.
      R"sql(
        CREATE TABLE ledger_runs (
          run_id INTEGER PRIMARY KEY REFERENCES runs(id),
          state TEXT NOT NULL CHECK (state IN ('working', 'paused', 'finished', 'stopped')),
          total INTEGER NOT NULL,
          saves_copies INTEGER NOT NULL,
          retry_of INTEGER,
          started_at TEXT NOT NULL,
          updated_at TEXT NOT NULL,
          finished_at TEXT,
          active_ms INTEGER NOT NULL DEFAULT 0,
          n_waiting INTEGER NOT NULL,
          n_copied INTEGER NOT NULL DEFAULT 0,
          n_replaced INTEGER NOT NULL DEFAULT 0,
          n_deleted INTEGER NOT NULL DEFAULT 0,
          n_skipped INTEGER NOT NULL DEFAULT 0,
          n_failed INTEGER NOT NULL DEFAULT 0,
          n_finished INTEGER NOT NULL DEFAULT 0
        );
        CREATE INDEX ledger_runs_by_state ON ledger_runs(state);
        CREATE TABLE ledger_items (
          run_id INTEGER NOT NULL REFERENCES ledger_runs(run_id),
          position INTEGER NOT NULL,
          item_id TEXT NOT NULL,
          item_json TEXT NOT NULL,
          state TEXT NOT NULL DEFAULT 'waiting'
            CHECK (state IN ('waiting', 'copied', 'replaced', 'deleted', 'skipped', 'failed')),
          finished INTEGER NOT NULL DEFAULT 0,
          reason TEXT,
          transient INTEGER NOT NULL DEFAULT 0,
          copy_seq INTEGER,
          copied_at TEXT,
          replaced_at TEXT,
          deleted_at TEXT,
          updated_at TEXT,
          PRIMARY KEY (run_id, position)
        ) WITHOUT ROWID;
        CREATE INDEX ledger_items_open ON ledger_items(run_id, finished, position);
      )sql",
      // 3: named presets of the cleanup editor (filters, keep rules and action as the page's job
      // JSON). Names are unique without regard to letter case.
      R"sql(
        CREATE TABLE presets (
          id INTEGER PRIMARY KEY AUTOINCREMENT,
          name TEXT NOT NULL,
          job_json TEXT NOT NULL,
          created_at TEXT NOT NULL,
          updated_at TEXT NOT NULL
        );
        CREATE UNIQUE INDEX presets_by_name ON presets(name COLLATE NOCASE);
      )sql",
      // 4: full-text search over the saved copies (their text, title, subreddit, action, with the
      // action's words as the screen shows them, and service), kept up to date by a trigger so that every
      // way a copy is stored is found. Contentless: the copies themselves stay in saved_copies.
      R"sql(
        CREATE VIRTUAL TABLE saved_copies_search USING fts5(
          text, title, subreddit, action, service,
          content = '', tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'
        );
        CREATE TRIGGER saved_copies_search_add AFTER INSERT ON saved_copies
        WHEN json_valid(new.record_json)
        BEGIN
          INSERT INTO saved_copies_search (rowid, text, title, subreddit, action, service) VALUES (
            new.seq,
            json_extract(new.record_json, '$.item.body'),
            json_extract(new.record_json, '$.item.title'),
            json_extract(new.record_json, '$.item.location'),
            CASE json_extract(new.record_json, '$.action')
              WHEN 'archive' THEN 'archive save copies'
              WHEN 'edit' THEN 'edit replace text'
              WHEN 'delete' THEN 'delete'
              WHEN 'editDelete' THEN 'editDelete replace delete'
              ELSE json_extract(new.record_json, '$.action')
            END,
            json_extract(new.record_json, '$.item.service'));
        END;
        INSERT INTO saved_copies_search (rowid, text, title, subreddit, action, service)
        SELECT seq,
               json_extract(record_json, '$.item.body'),
               json_extract(record_json, '$.item.title'),
               json_extract(record_json, '$.item.location'),
               CASE json_extract(record_json, '$.action')
                 WHEN 'archive' THEN 'archive save copies'
                 WHEN 'edit' THEN 'edit replace text'
                 WHEN 'delete' THEN 'delete'
                 WHEN 'editDelete' THEN 'editDelete replace delete'
                 ELSE json_extract(record_json, '$.action')
               END,
               json_extract(record_json, '$.item.service')
        FROM saved_copies WHERE json_valid(record_json);
      )sql",
      // 5: the search index is filled in one statement per batch (HistoryStore::index_new_copies)
      // instead of by a trigger row by row, which FTS5 makes slow (each row flushed on its own);
      // `saved_copies_indexed` says how far it has got. Step 4's trigger indexed every copy so far.
      R"sql(
        DROP TRIGGER saved_copies_search_add;
        CREATE TABLE saved_copies_indexed (upto INTEGER NOT NULL);
        INSERT INTO saved_copies_indexed (upto) SELECT COALESCE(MAX(seq), 0) FROM saved_copies;
      )sql",
      // 6: the imported inventory: every item Reddit's data export listed for an account, with
      // what Reddit answered when it was read back (`state`: pending until read, then live,
      // deleted, foreign or missing; stale once Tidora changed it), and the imports themselves.
      R"sql(
        CREATE TABLE inventory (
          account TEXT NOT NULL,
          fullname TEXT NOT NULL,
          is_post INTEGER NOT NULL,
          created_utc INTEGER NOT NULL,
          subreddit TEXT NOT NULL,
          permalink TEXT NOT NULL,
          export_body TEXT NOT NULL,
          title TEXT NOT NULL,
          state TEXT NOT NULL DEFAULT 'pending'
            CHECK (state IN ('pending', 'live', 'deleted', 'foreign', 'missing', 'stale')),
          item_json TEXT,
          checked_at TEXT,
          import_id INTEGER NOT NULL,
          PRIMARY KEY (account, fullname)
        );
        CREATE INDEX inventory_by_state ON inventory(account, state, created_utc DESC, fullname DESC);
        CREATE TABLE imports (
          id INTEGER PRIMARY KEY AUTOINCREMENT,
          account TEXT NOT NULL,
          started_at TEXT NOT NULL,
          phase TEXT NOT NULL,
          files_json TEXT NOT NULL,
          summary_json TEXT NOT NULL
        );
      )sql",
      // 7: verification of what live runs changed. changed_items holds the newest change of each
      // Reddit item (gone for a delete, replaced with the text written for an edit), so a later check
      // can read every changed item back once; verify_runs and verify_items hold each ended run's
      // read-back and the verdict of each item. Runs that ended before this step are not read back
      // on their own; their changed items are seeded for the later checks.
      R"sql(
        CREATE TABLE changed_items (
          account TEXT NOT NULL,
          item_id TEXT NOT NULL,
          run_id INTEGER NOT NULL,
          position INTEGER,
          expect TEXT NOT NULL CHECK (expect IN ('gone', 'replaced')),
          text TEXT,
          changed_at TEXT NOT NULL,
          PRIMARY KEY (account, item_id)
        ) WITHOUT ROWID;
        CREATE TABLE verify_runs (
          run_id INTEGER PRIMARY KEY,
          state TEXT NOT NULL CHECK (state IN ('reading', 'done', 'failed', 'skipped')),
          total INTEGER NOT NULL DEFAULT 0,
          checked INTEGER NOT NULL DEFAULT 0,
          upto INTEGER NOT NULL DEFAULT -1,
          gone INTEGER NOT NULL DEFAULT 0,
          replaced INTEGER NOT NULL DEFAULT 0,
          visible INTEGER NOT NULL DEFAULT 0,
          unchanged INTEGER NOT NULL DEFAULT 0,
          started_at TEXT,
          finished_at TEXT,
          error TEXT
        );
        CREATE TABLE verify_items (
          run_id INTEGER NOT NULL,
          position INTEGER NOT NULL,
          item_id TEXT NOT NULL,
          verdict TEXT NOT NULL CHECK (verdict IN ('gone', 'replaced', 'visible', 'unchanged')),
          checked_at TEXT NOT NULL,
          PRIMARY KEY (run_id, position)
        ) WITHOUT ROWID;
        INSERT INTO verify_runs (run_id, state)
          SELECT run_id, 'skipped' FROM ledger_runs WHERE state IN ('finished', 'stopped');
        INSERT OR REPLACE INTO changed_items (account, item_id, run_id, position, expect, text, changed_at)
          SELECT lower(substr(r.account_id, 13)), li.item_id, li.run_id, li.position,
                 CASE li.state WHEN 'deleted' THEN 'gone' ELSE 'replaced' END, NULL,
                 COALESCE(li.deleted_at, li.replaced_at, li.updated_at, r.recorded_at)
          FROM ledger_items li JOIN runs r ON r.id = li.run_id
          WHERE li.state IN ('replaced', 'deleted') AND r.account_id LIKE 'reddit-live:%'
            AND substr(li.item_id, 1, 3) IN ('t1_', 't3_')
          ORDER BY li.run_id, li.position;
        INSERT OR IGNORE INTO changed_items (account, item_id, run_id, position, expect, text, changed_at)
          SELECT lower(substr(r.account_id, 13)), json_extract(j.value, '$.remoteId'), r.id, NULL, 'gone', NULL,
                 r.recorded_at
          FROM runs r JOIN run_items ri ON ri.run_id = r.id AND ri.role = 'changed', json_each(ri.items_json) j
          WHERE r.dry_run = 0 AND r.action IN ('delete', 'editDelete') AND r.account_id LIKE 'reddit-live:%'
            AND json_valid(ri.items_json)
            AND substr(json_extract(j.value, '$.remoteId'), 1, 3) IN ('t1_', 't3_');
      )sql",
      // 8: the change of an item that is on its way to Reddit ('edit' or 'delete'), set before it is
      // sent and cleared when its outcome is recorded. One still set at the next step means the answer
      // was lost (the service stopped, or Reddit did not answer), so Reddit is read first.
      R"sql(
        ALTER TABLE ledger_items ADD COLUMN sending TEXT CHECK (sending IN ('edit', 'delete'));
      )sql",
      // 9: how many starts in a row began reading a run back and were cut short before it got
      // further (0 after a clean stop, 1 once a batch is kept): at 2 the read-back ends as failed,
      // so no run can stop the service at every start.
      R"sql(
        ALTER TABLE verify_runs ADD COLUMN taken_up INTEGER NOT NULL DEFAULT 0;
      )sql",
      // 10: runs registered in pieces: a draft holds the job and the items received so far, in run
      // order, until the last piece makes it a run in one transaction (or a newer draft drops it).
      R"sql(
        CREATE TABLE ledger_drafts (
          id INTEGER PRIMARY KEY AUTOINCREMENT,
          job_json TEXT NOT NULL,
          total INTEGER NOT NULL,
          retry_of INTEGER,
          received INTEGER NOT NULL DEFAULT 0,
          created_at TEXT NOT NULL
        );
        CREATE TABLE ledger_draft_items (
          draft_id INTEGER NOT NULL REFERENCES ledger_drafts(id) ON DELETE CASCADE,
          position INTEGER NOT NULL,
          item_id TEXT NOT NULL,
          item_json TEXT NOT NULL,
          PRIMARY KEY (draft_id, position)
        ) WITHOUT ROWID;
      )sql",
      // 11: schedules on presets (when each runs, its limit and the confirmed preview, as the page
      // keeps them) and the record of every scheduled run, one row per due time it handled.
      R"sql(
        CREATE TABLE preset_schedules (
          preset_id INTEGER PRIMARY KEY REFERENCES presets(id) ON DELETE CASCADE,
          schedule_json TEXT NOT NULL,
          updated_at TEXT NOT NULL
        );
        CREATE TABLE schedule_runs (
          preset_id INTEGER NOT NULL REFERENCES presets(id) ON DELETE CASCADE,
          due_at TEXT NOT NULL,
          record_json TEXT NOT NULL,
          updated_at TEXT NOT NULL,
          PRIMARY KEY (preset_id, due_at)
        ) WITHOUT ROWID;
      )sql",
      // 12: previews kept in the run ledger. A preview is a run whose items are only checked: the new
      // state 'checked' (SQLite cannot widen a CHECK in place, so the items table is made again with
      // every row), and its counter on the run. Whether a run is a preview is the `runs.dry_run` it
      // always had.
      R"sql(
        CREATE TABLE ledger_items_next (
          run_id INTEGER NOT NULL REFERENCES ledger_runs(run_id),
          position INTEGER NOT NULL,
          item_id TEXT NOT NULL,
          item_json TEXT NOT NULL,
          state TEXT NOT NULL DEFAULT 'waiting'
            CHECK (state IN ('waiting', 'copied', 'replaced', 'deleted', 'skipped', 'failed', 'checked')),
          finished INTEGER NOT NULL DEFAULT 0,
          reason TEXT,
          transient INTEGER NOT NULL DEFAULT 0,
          copy_seq INTEGER,
          copied_at TEXT,
          replaced_at TEXT,
          deleted_at TEXT,
          updated_at TEXT,
          sending TEXT CHECK (sending IN ('edit', 'delete')),
          PRIMARY KEY (run_id, position)
        ) WITHOUT ROWID;
        INSERT INTO ledger_items_next (run_id, position, item_id, item_json, state, finished, reason, transient,
                                       copy_seq, copied_at, replaced_at, deleted_at, updated_at, sending)
          SELECT run_id, position, item_id, item_json, state, finished, reason, transient, copy_seq, copied_at,
                 replaced_at, deleted_at, updated_at, sending FROM ledger_items;
        DROP TABLE ledger_items;
        ALTER TABLE ledger_items_next RENAME TO ledger_items;
        CREATE INDEX ledger_items_open ON ledger_items(run_id, finished, position);
        ALTER TABLE ledger_runs ADD COLUMN n_checked INTEGER NOT NULL DEFAULT 0;
      )sql",
      // 13: presets belong to an account (several can be signed in): the one their filters name,
      // which is the account each was saved with. Names are unique within an account.
      R"sql(
        ALTER TABLE presets ADD COLUMN account_id TEXT NOT NULL DEFAULT '';
        UPDATE presets SET account_id = json_extract(job_json, '$.filters.accountId')
          WHERE json_valid(job_json) AND json_type(job_json, '$.filters.accountId') = 'text';
        DROP INDEX presets_by_name;
        CREATE UNIQUE INDEX presets_by_name ON presets(account_id, name COLLATE NOCASE);
      )sql",
  };
  return kSteps;
}

Result<int> user_version(Database* db) {
  auto stmt = db->prepare("PRAGMA user_version");
  if (!stmt.is_ok()) return stmt.status();
  Status error;
  if (!stmt->step(&error)) return error.is_ok() ? internal_error("Local history failed: no schema version") : error;
  return static_cast<int>(stmt->column_int(0));
}

}  // namespace

int current_schema_version() { return static_cast<int>(steps().size()); }

Status migrate(Database* db) { return migrate_to(db, current_schema_version()); }

Status migrate_to(Database* db, int target) {
  auto version = user_version(db);
  if (!version.is_ok()) return version.status();
  if (*version > current_schema_version()) {
    return internal_error("The local history was written by a newer Tidora (schema " + std::to_string(*version) +
                          "); update Tidora to open it.");
  }
  for (int v = *version; v < std::min(target, current_schema_version()); ++v) {
    Transaction tx(db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    if (auto s = db->exec(steps()[static_cast<size_t>(v)]); !s.is_ok()) return s;
    if (auto s = db->exec("PRAGMA user_version=" + std::to_string(v + 1)); !s.is_ok()) return s;
    if (auto s = tx.commit(); !s.is_ok()) return s;
  }
  return Status::ok();
}

}  // namespace tidora::service::store

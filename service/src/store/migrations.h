// Migrations: the numbered schema steps of the local history. The database's user_version is the
// number of steps applied; each step runs once, in its own transaction, and steps are never edited
// once shipped (a change is a new step).
#pragma once

#include "core/status.h"
#include "store/database.h"

namespace tidora::service::store {

// The schema version this build writes.
int current_schema_version();

// Brings `db` up to the current schema. Fails when a step fails (nothing of that step is kept) or
// when the database was written by a newer Tidora (whose schema this build does not know).
Status migrate(Database* db);
// Brings `db` up to schema `version` only: a history as an earlier Tidora left it (tests).
Status migrate_to(Database* db, int version);

}  // namespace tidora::service::store

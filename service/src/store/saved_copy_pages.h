// Pages of saved copies, newest first, as the Saved Copies screen reads them: a cursor to go on
// from, an optional search (full-text, see search_query.h) and an optional account filter. The
// copies leave as the JSON text they were stored as, with `copyId` and `storedAt` added, so a page
// of 200 is never parsed and rebuilt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/status.h"

namespace tidora::service::store {

struct CopyQuery {
  int limit = 200;
  std::optional<std::int64_t> before;  // the cursor: copies stored before this one
  std::string search;                  // the words typed; empty for all copies
  std::string account_prefix;          // only copies whose item's accountId starts so; empty for all
};

struct CopyPage {
  std::string records_json = "[]";  // a JSON array of the copies
  int count = 0;
  std::optional<std::int64_t> next;  // the cursor of the next page; none on the last
};

class Database;

// Adds up to `at_most` copies not yet in the search index, oldest first, in one transaction;
// answers how many were added (0 when the index is up to date).
Result<int> index_new_copies(Database* db, int at_most);

// `{...}` with `"copyId":…,"storedAt":…` added at its end (where they win over members of the same
// name the record already had).
std::string with_copy_members(const std::string& record_json, std::int64_t seq, const std::string& stored_at);

}  // namespace tidora::service::store

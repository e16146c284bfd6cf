// The saved copies' export as a stream: copies are read newest first, a page at a time through the
// same query (search and account) as the Saved Copies screen's pages, so the file holds exactly the
// copies the screen finds, and each page holds the store's lock only while it is read. The file is
// written piece by piece as it is sent, so an export of any size is never held whole.
#pragma once

#include <string>

#include "actions/paged_file.h"
#include "store/copy_export.h"
#include "store/history_store.h"

namespace tidora::service::actions {

// The export of the copies `search` and `account` find (every copy when both are empty), dated
// `exported_at`. A page that cannot be read ends the file where it is, with a line on standard
// error: the answer has begun, so no error status can follow.
FilePieces saved_copy_export(store::HistoryStore& history, store::ExportFormat format, std::string exported_at,
                             std::string search, std::string account);

}  // namespace tidora::service::actions

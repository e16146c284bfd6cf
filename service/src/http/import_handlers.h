// Routes of the data-export import: a session that receives the chosen files in slices, and the
// import's progress.
#pragma once

#include "http/api_server.h"
#include "inventory/importer.h"
#include "reddit/reddit_account.h"
#include "store/history_handle.h"

namespace tidora::service::http {

Reply import_start(const ApiRequest& req, inventory::Importer& importer);
Reply import_slice(const ApiRequest& req, inventory::Importer& importer);
Reply import_finish(const ApiRequest& req, inventory::Importer& importer);
Reply import_status(inventory::Importer& importer);
// GET /api/reddit/items with the imported inventory: the listings' answer, and the inventory's
// items the listings lack written in with it, newest first.
Reply reddit_items_with_inventory(const ApiRequest& req, reddit::RedditAccount& reddit, store::HistoryHandle& history,
                                  inventory::Importer& importer);

}  // namespace tidora::service::http

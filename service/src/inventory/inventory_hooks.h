// Connects the imported inventory to the Reddit account: the history load answers the union of
// the listings and the inventory, and every edit or delete marks its item for reading back.
#pragma once

#include "inventory/importer.h"
#include "reddit/reddit_accounts.h"

namespace tidora::service::inventory {

// The account's side of the importer: who is signed in, and /api/info through its pacer.
Importer::Reddit importer_reddit(reddit::RedditAccounts& accounts);

void connect_inventory(reddit::RedditAccounts& account, Importer& importer);

}  // namespace tidora::service::inventory

// Connects the imported inventory to the Reddit account: the history load answers the union of
// the listings and the inventory, and every edit or delete marks its item for reading back.
#pragma once

#include "inventory/importer.h"
#include "reddit/reddit_accounts.h"

namespace tidora::service::inventory {

// The accounts' side of reading items back (the importer's and the verifier's): who the page
// shows, and /api/info through each account's pacer.
AccountReads account_reads(reddit::RedditAccounts& accounts);

void connect_inventory(reddit::RedditAccounts& account, Importer& importer);

}  // namespace tidora::service::inventory

// Connects the imported inventory to the Reddit account: the history load answers the union of
// the listings and the inventory, and every edit or delete marks its item for reading back.
#pragma once

#include "inventory/importer.h"
#include "reddit/reddit_account.h"

namespace tidora::service::inventory {

// The account's side of reading items back (the importer's and the verifier's): who is signed
// in, and /api/info through its pacer.
AccountReads account_reads(reddit::RedditAccount& account);

void connect_inventory(reddit::RedditAccount& account, Importer& importer);

}  // namespace tidora::service::inventory

// The sample account's data export in Reddit's form: a ZIP of flat CSV files with comments.csv
// and posts.csv listing every own item (those already deleted included, with "[deleted]" bodies),
// plus the account's traces (post_votes.csv and comment_votes.csv with their direction,
// saved_posts.csv, saved_comments.csv, hidden_posts.csv: mostly other people's things, which an
// importer must never take as the account's own) and statistics.csv. Written with minizip. Pure apart from the file it
// writes.
#pragma once

#include <string>

#include "sample_history.h"
#include "tidora/status.h"

namespace tidora::sandbox {

struct ExportOptions {
  bool new_layout = true;   // 2025 columns (gildings_silver, gildings_supergold) or the older ones
  bool bom = false;         // a UTF-8 byte-order mark at the start of each CSV file
  int part_rows = 0;        // > 0: comments_1.csv, comments_2.csv … of at most this many rows
  int foreign_rows = 0;     // other people's items listed as if they were the account's
  bool of_foreign = false;  // the export of another account: only other people's items
};

// The CSV text of the account's comments or posts (all rows).
std::string export_csv(const SampleHistory& history, bool posts, const ExportOptions& options);

// Writes the export ZIP to `path`; fails naming the file it could not create or write.
Status write_export_zip(const SampleHistory& history, const ExportOptions& options, const std::string& path);

}  // namespace tidora::sandbox

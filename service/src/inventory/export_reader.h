// Reads the files a person chose from Reddit's data export (the ZIP as Reddit sends it, or its
// CSV files) from disk and hands over each row of the person's own items in batches, reading
// every file in blocks so an export of any size takes constant memory whatever it holds: fields,
// rows, batches and unpacked ZIP entries are bounded, and bytes that are not UTF-8 are replaced.
// ZIP archives are read with minizip. Other files are left out with a line saying which;
// saved_*.csv never counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/status.h"
#include "inventory/export_rows.h"

namespace tidora::service::inventory {

struct ChosenFile {
  std::string name;  // as the person chose it, for messages
  std::string path;  // where its bytes are on disk
};

struct ReadSummary {
  std::int64_t rows = 0;              // rows handed over
  std::int64_t skipped = 0;           // rows that could not be read
  std::vector<std::string> problems;  // the first few, each naming file and row
  std::int64_t problem_count = 0;
  std::vector<std::string> files;    // the CSV files read, e.g. "export.zip: comments.csv"
  std::vector<std::string> ignored;  // a line for each chosen file left out, saying why
};

class ExportReader {
 public:
  static constexpr std::size_t kBatch = 5000;
  static constexpr std::size_t kBatchBytes = 8u * 1024u * 1024u;
  static constexpr std::size_t kKeptProblems = 20;
  // What one ZIP entry may unpack to, in bytes and as a multiple of its packed size (CSV text
  // packs about ten to one), and all of an archive's entries together.
  static constexpr std::int64_t kMaxEntryBytes = 4LL * 1024 * 1024 * 1024;
  static constexpr std::int64_t kMaxRatio = 100;
  static constexpr std::int64_t kMaxArchiveBytes = 8LL * 1024 * 1024 * 1024;
  using OnRows = std::function<Status(const std::vector<ExportRow>& rows)>;

  // Reads every chosen file. An empty or header-only file has no rows; a file that is not comments
  // or posts (by name or header) is left out with a line. Fails with a message naming the file
  // when a ZIP is damaged, encrypted or unpacks past its bounds, holds no comments or posts, or a
  // text is cut off; when no file has comments or posts; or with the failure of `on_rows`.
  static Result<ReadSummary> read(const std::vector<ChosenFile>& files, const OnRows& on_rows);
};

}  // namespace tidora::service::inventory

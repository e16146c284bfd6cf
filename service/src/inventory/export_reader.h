// Reads the files a person chose from Reddit's data export (the ZIP as Reddit sends it, or its
// CSV files) from disk and hands over each row of the person's own items in batches, reading
// every file in blocks so an export of any size takes constant memory. ZIP archives are read
// with minizip. Other files of the export are ignored; saved_*.csv never counts.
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
  std::vector<std::string> files;  // the CSV files read, e.g. "export.zip: comments.csv"
};

class ExportReader {
 public:
  static constexpr std::size_t kBatch = 5000;
  static constexpr std::size_t kKeptProblems = 20;
  using OnRows = std::function<Status(const std::vector<ExportRow>& rows)>;

  // Reads every chosen file. Fails with a message naming the file when one is neither a ZIP nor a
  // CSV, a ZIP holds no comments.csv or posts.csv, a CSV has no `id` column, or the text is cut
  // off; or with the failure of `on_rows`.
  static Result<ReadSummary> read(const std::vector<ChosenFile>& files, const OnRows& on_rows);
};

}  // namespace tidora::service::inventory

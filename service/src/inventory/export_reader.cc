/*
 * Reads the chosen files one after another in fixed-size blocks and turns their CSV text into
 * batches of rows for the caller. Whether a file is a ZIP is decided by its first bytes, and names
 * then decide which CSV texts count. Loose files and ZIP entries share the same path: blocks go
 * into CsvFileRead, its CsvReader calls back with each record, and full batches go out. One
 * ReadSummary collects counts and problems across all the files. A failure ends the whole read,
 * but batches handed over before it are not taken back, so the caller must be ready to discard
 * them.
 */
#include "inventory/export_reader.h"

#include <minizip/unzip.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "inventory/csv_reader.h"

namespace tidora::service::inventory {
namespace {

constexpr std::size_t kBlock = 256 * 1024;

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which bytes of UTF-8 text can be
  // where char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads one CSV text given in blocks by `next_block` (false at the end, or with an error set).
class CsvFileRead {
 public:
  // Keeps references to the summary and the callback, so both must outlive it. The CSV callback
  // captures `this`, so the object must stay where it was built.
  CsvFileRead(ExportFile kind, std::string label, ReadSummary& summary, const ExportReader::OnRows& on_rows)
      : kind_(kind),
        label_(std::move(label)),
        summary_(summary),
        on_rows_(on_rows),
        csv_([this](const std::vector<std::string>& fields, std::int64_t number) { return record(fields, number); }) {}

  // The result of csv_.feed is not needed: record() returns false only after setting failure_, and
  // that carries the reason.
  Status feed(std::string_view block) {
    csv_.feed(block);
    return failure_;
  }

  // Must be called once after the last block, or the final record and the last partial batch are
  // lost.
  Status finish() {
    if (!failure_.is_ok()) return failure_;
    if (!csv_.finish() && csv_.unterminated()) {
      return bad_input(label_ + " ends inside a quoted field: the file is cut off. Download the export again.");
    }
    // Checked again because csv_.finish() can hand over a last record without a line break, and
    // that record can fail too.
    if (!failure_.is_ok()) return failure_;
    // No reader by now means that no record arrived at all, not even a header.
    if (!reader_) return bad_input(label_ + " is empty: it has no header row with an `id` column.");
    return flush();
  }

 private:
  // The first record builds the row reader and yields no row; later ones are data. Returning false
  // stops the CsvReader for good.
  bool record(const std::vector<std::string>& fields, std::int64_t number) {
    if (!reader_) {
      std::string error;
      reader_ = ExportRowReader::from_header(kind_, fields, label_, &error);
      if (!reader_) failure_ = bad_input(error);
      return failure_.is_ok();
    }
    std::string problem;
    auto row = reader_->read(fields, number, &problem);
    // A problem and a missing row are separate: a row may come back with a problem noted, and is
    // then counted as a problem but not as skipped. Beyond kKeptProblems the texts are dropped
    // while the count goes on.
    if (!problem.empty()) {
      ++summary_.problem_count;
      if (summary_.problems.size() < ExportReader::kKeptProblems) summary_.problems.push_back(problem);
    }
    if (!row) {
      ++summary_.skipped;
      return true;
    }
    batch_.push_back(std::move(*row));
    if (batch_.size() >= ExportReader::kBatch) failure_ = flush();
    return failure_.is_ok();
  }

  // Called for each full batch and once at the end: 12,000 rows go out as 5,000, 5,000 and 2,000.
  // The batch is cleared afterwards, so a receiver must copy what it wants to keep.
  Status flush() {
    if (batch_.empty()) return Status::ok();
    auto s = on_rows_(batch_);
    summary_.rows += static_cast<std::int64_t>(batch_.size());
    batch_.clear();
    return s;
  }

  ExportFile kind_;
  std::string label_;
  ReadSummary& summary_;
  const ExportReader::OnRows& on_rows_;
  std::optional<ExportRowReader> reader_;
  std::vector<ExportRow> batch_;
  Status failure_;
  CsvReader csv_;
};

// Accepts the signature of a local file entry (PK, 3, 4) and that of an empty archive's end record
// (PK, 5, 6). A file that is shorter than four bytes or cannot be opened is no ZIP, and is then
// judged by its name.
bool starts_like_zip(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return false;
  unsigned char head[4] = {0, 0, 0, 0};
  std::size_t n = std::fread(head, 1, 4, f.get());
  return n == 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) && (head[3] == 4 || head[3] == 6);
}

Status read_csv_file(const ChosenFile& file, ExportFile kind, ReadSummary& summary,
                     const ExportReader::OnRows& on_rows) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.path.c_str(), "rb"), std::fclose);
  if (!f) return internal_error("Tidora could not read back the received " + file.name + ".");
  CsvFileRead read(kind, file.name, summary, on_rows);
  std::string block(kBlock, '\0');
  for (;;) {
    std::size_t n = std::fread(block.data(), 1, block.size(), f.get());
    if (n == 0) break;
    if (auto s = read.feed(std::string_view(block.data(), n)); !s.is_ok()) return s;
  }
  summary.files.push_back(file.name);
  return read.finish();
}

Status read_zip_file(const ChosenFile& file, ReadSummary& summary, const ExportReader::OnRows& on_rows) {
  std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(file.path.c_str()), unzClose);
  if (!zip)
    return bad_input(file.name +
                     " is not a ZIP archive Tidora can open: it may be damaged or cut off. Download the export again.");
  bool any = false;
  int at = unzGoToFirstFile(zip.get());
  std::string block(kBlock, '\0');
  while (at == UNZ_OK) {
    char name[1024];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return bad_input(file.name + " has an entry Tidora cannot read: the archive may be damaged.");
    }
    // Other entries are stepped over without being unpacked.
    const ExportFile kind = classify_export_file(name);
    if (kind != ExportFile::kOther) {
      any = true;
      const std::string label = file.name + ": " + name;
      if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
        return bad_input(label + " cannot be unpacked: the archive may be damaged.");
      CsvFileRead read(kind, label, summary, on_rows);
      for (;;) {
        int n = unzReadCurrentFile(zip.get(), block.data(), static_cast<unsigned>(block.size()));
        if (n < 0) {
          unzCloseCurrentFile(zip.get());
          return bad_input(label +
                           " cannot be unpacked: the archive is damaged or cut off. Download the export again.");
        }
        if (n == 0) break;
        if (auto s = read.feed(std::string_view(block.data(), static_cast<std::size_t>(n))); !s.is_ok()) {
          unzCloseCurrentFile(zip.get());
          return s;
        }
      }
      // minizip compares the checksum when the entry is closed after being read to its end, so
      // this can only come after the loop. It precedes finish() so that damage is reported as such
      // and not as a CSV error.
      if (unzCloseCurrentFile(zip.get()) == UNZ_CRCERROR)
        return bad_input(label + " is damaged (its checksum does not match). Download the export again.");
      summary.files.push_back(label);
      if (auto s = read.finish(); !s.is_ok()) return s;
    }
    at = unzGoToNextFile(zip.get());
  }
  // The loop also ends when the listing fails, so only the end-of-list code proves that every
  // entry was seen.
  if (at != UNZ_END_OF_LIST_OF_FILE)
    return bad_input(file.name + " is damaged: Tidora could not read its list of files.");
  if (!any) {
    return bad_input(file.name +
                     " holds no comments.csv or posts.csv, so it is not Reddit's data export (or not all of it). "
                     "Request your data at reddit.com/settings/data-request and choose the ZIP Reddit sends.");
  }
  return Status::ok();
}

}  // namespace

Result<ReadSummary> ExportReader::read(const std::vector<ChosenFile>& files, const OnRows& on_rows) {
  ReadSummary summary;
  for (const auto& file : files) {
    const std::string name = lower(file.name);
    if (starts_like_zip(file.path)) {
      if (auto s = read_zip_file(file, summary, on_rows); !s.is_ok()) return s;
      continue;
    }
    // Only this test uses the lowered name, so "Comments.CSV" passes it too; messages keep the
    // name as chosen.
    if (!ends_with(name, ".csv")) {
      return bad_input(
          file.name +
          " is neither a ZIP archive nor a CSV file. Choose the ZIP of Reddit's data export, or its comments.csv and posts.csv.");
    }
    const ExportFile kind = classify_export_file(file.name);
    if (kind == ExportFile::kOther) {
      // Other files of the export are not the person's items: saved_*.csv lists other people's.
      continue;
    }
    if (auto s = read_csv_file(file, kind, summary, on_rows); !s.is_ok()) return s;
  }
  // Reached when every file was skipped as another part of the export, or when no file was chosen.
  if (summary.files.empty()) {
    return bad_input(
        "None of the chosen files is comments.csv or posts.csv (or one of their numbered parts), so there is nothing to import.");
  }
  return summary;
}

}  // namespace tidora::service::inventory

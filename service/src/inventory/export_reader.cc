/*
 * Turns the chosen files into batches of export rows. Bytes go in blocks from disk or a ZIP entry
 * to CsvFileRead and on to CsvReader, whose callback builds a row from each record and hands full
 * batches to `on_rows`. A failure is a Status that ends the whole read, while a refusal is a line
 * of text that leaves out one file and lets the next go on. After the last block settle() calls
 * finish() once and enters the text in the shared ReadSummary. Batches handed over before a
 * failure are not taken back.
 */
#include "inventory/export_reader.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/ascii_case.h"
#include "core/utf8.h"
#include "inventory/csv_reader.h"

namespace tidora::service::inventory {
namespace {

constexpr std::size_t kBlock = 256 * 1024;
// Below this an entry is not held to the ratio: a small file may pack far better than text does.
constexpr std::int64_t kRatioFrom = 1024 * 1024;

// The size test comes first because the subtraction is unsigned and would wrap for a name shorter
// than the tail.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string left_out(const std::string& label) {
  return label + " is not the comments or posts of Reddit's data export; it was left out.";
}

// Reads one CSV text given in blocks. `kind` may be unknown: the header then says what it holds.
class CsvFileRead {
 public:
  // The CSV callback captures `this`, so the object must stay where it was built; the summary and
  // `on_rows` are held by reference and must outlive it.
  CsvFileRead(ExportFile kind, std::string label, ReadSummary& summary, const ExportReader::OnRows& on_rows)
      : kind_(kind),
        label_(std::move(label)),
        summary_(summary),
        on_rows_(on_rows),
        csv_([this](const std::vector<std::string>& fields, std::int64_t number) { return record(fields, number); }) {}

  // The file's own header says it is not part of the export (or has no `id`): it is left out,
  // with this line; reading it may stop.
  const std::string& refusal() const { return refusal_; }
  // The number of the last record handed over, header included, so a row still being read is this
  // plus one.
  std::int64_t rows_seen() const { return number_; }

  // CsvReader's own false is not passed on, as it may mean a refusal or a failure. A caller that
  // gets ok must still look at refusal() before it reads more.
  Status feed(std::string_view block) {
    if (refusal_.empty()) csv_.feed(block);
    return failure_;
  }

  Status finish() {
    if (!failure_.is_ok() || !refusal_.empty()) return failure_;
    // finish() is also false when the callback stopped, so unterminated() tells a cut-off text
    // from a stop.
    if (!csv_.finish() && csv_.unterminated()) {
      return bad_input(label_ + " ends inside a quoted field: the file is cut off. Download the export again.");
    }
    // A last record without a line break is handled inside csv_.finish(), so a failure or refusal
    // can be new here.
    if (!failure_.is_ok() || !refusal_.empty()) return failure_;
    // An empty file lists no items of its kind; one of unknown kind is nothing of the export.
    if (!reader_ && kind_ == ExportFile::kUnknown) refusal_ = left_out(label_);
    return flush();
  }

 private:
  // The result is CsvReader's go-on flag: a bad row returns true, while a refused header or a
  // failed batch returns false and ends the file.
  bool record(const std::vector<std::string>& raw, std::int64_t number) {
    number_ = number;
    const std::string where = label_ + " row " + std::to_string(number) + ": ";
    // An overlong record arrives as one empty field, so it is caught before the header or row
    // parser could misread it.
    if (csv_.overlong()) {
      if (!reader_) {
        refusal_ = label_ + " has a header row longer than any of Reddit's export; it was left out.";
        return false;
      }
      note(where +
           "the row is longer than any Reddit comment or post (a field over 256 KB or the row over 1 MB); "
           "the row was skipped.");
      ++summary_.skipped;
      return true;
    }
    // The rows are the person's own texts: a byte that is not UTF-8 is replaced, never a reason
    // to lose the row (Reddit's read-back brings the text as it is anyway).
    const std::vector<std::string>* fields = &raw;
    // `fields` may point into this copy, so it must live until the row is built.
    std::vector<std::string> mended;
    if (!std::all_of(raw.begin(), raw.end(), [](const std::string& f) { return valid_utf8(f); })) {
      for (const auto& f : raw) mended.push_back(replace_invalid_utf8(f));
      fields = &mended;
    }
    if (!reader_) return header(*fields);
    std::string problem;
    auto row = reader_->read(*fields, number, &problem);
    // One line a row: a row skipped for its id says so, a kept one that its bytes were mended.
    if (problem.empty() && fields == &mended)
      problem = where + "bytes that are not UTF-8 text were replaced by \xEF\xBF\xBD.";
    if (!problem.empty()) note(problem);
    if (!row) {
      ++summary_.skipped;
      return true;
    }
    // Sizes are added before the move on the next line, which may empty the strings.
    batch_bytes_ += row->body.size() + row->title.size() + row->permalink.size() + row->subreddit.size();
    batch_.push_back(std::move(*row));
    // Whichever limit comes first: 5000 rows, or 8 MB of text, which 32 bodies of 256 KB already
    // reach.
    if (batch_.size() >= ExportReader::kBatch || batch_bytes_ >= ExportReader::kBatchBytes) failure_ = flush();
    return failure_.is_ok();
  }

  bool header(const std::vector<std::string>& fields) {
    if (kind_ == ExportFile::kUnknown) {
      kind_ = classify_export_header(fields);
      if (kind_ == ExportFile::kOther) {
        refusal_ = left_out(label_);
        return false;
      }
    }
    std::string error;
    reader_ = ExportRowReader::from_header(kind_, fields, label_, &error);
    if (!reader_) refusal_ = error;
    return refusal_.empty();
  }

  // With 25 bad rows the count says 25 and the list keeps the first 20, so a file of bad rows
  // cannot grow the summary without end.
  void note(const std::string& problem) {
    ++summary_.problem_count;
    if (summary_.problems.size() < ExportReader::kKeptProblems) summary_.problems.push_back(problem);
  }

  Status flush() {
    // `on_rows` is not called with an empty batch, so a header-only file causes no call at all.
    if (batch_.empty()) return Status::ok();
    auto s = on_rows_(batch_);
    summary_.rows += static_cast<std::int64_t>(batch_.size());
    batch_.clear();
    batch_bytes_ = 0;
    return s;
  }

  ExportFile kind_;
  std::string label_;
  ReadSummary& summary_;
  const ExportReader::OnRows& on_rows_;
  // Empty until a header is accepted; record() tells the header from a row by this.
  std::optional<ExportRowReader> reader_;
  std::vector<ExportRow> batch_;
  std::size_t batch_bytes_ = 0;
  std::int64_t number_ = 0;
  // Keeps the failure of `on_rows`, since the CSV callback can return no more than a bool.
  Status failure_;
  std::string refusal_;
  CsvReader csv_;
};

// What became of one CSV text: read (its rows handed over), left out with a line, or a failure.
Status settle(CsvFileRead& read, const std::string& label, ReadSummary& summary) {
  if (auto s = read.finish(); !s.is_ok()) return s;
  if (read.refusal().empty())
    summary.files.push_back(label);
  else
    summary.ignored.push_back(read.refusal());
  return Status::ok();
}

// The first four bytes decide, whatever the name: PK 3 4 opens an archive with entries, PK 5 6 one
// without. A file that is missing or shorter than four bytes gives false.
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
  // A refusal ends the loop, so a large file that is not part of the export is not read to its
  // end.
  while (read.refusal().empty()) {
    std::size_t n = std::fread(block.data(), 1, block.size(), f.get());
    if (n == 0) break;
    if (auto s = read.feed(std::string_view(block.data(), n)); !s.is_ok()) return s;
  }
  return settle(read, file.name, summary);
}

// Unpacks the current entry of `zip` into `read`, within the entry's and the archive's bounds.
Status unpack_entry(unzFile zip, const unz_file_info64& info, const std::string& label, CsvFileRead& read,
                    std::int64_t& archive_bytes) {
  const auto packed = static_cast<std::int64_t>(info.compressed_size);
  const auto bounded = [&](std::int64_t entry_bytes) -> Status {
    const std::string at = " (near row " + std::to_string(read.rows_seen() + 1) + ")";
    if (entry_bytes > ExportReader::kMaxEntryBytes)
      return bad_input(label + " unpacks to more than 4 GB" + at +
                       ", more than any Reddit export holds: Tidora did not read it.");
    // An entry packed to 20,000 bytes may unpack to 2,000,000: in full blocks of 262,144 the
    // eighth brings 2,097,152 and is refused. One packed to 5,000 bytes is still let through up to
    // 1 MB.
    if (entry_bytes > kRatioFrom && entry_bytes > ExportReader::kMaxRatio * std::max<std::int64_t>(packed, 1))
      return bad_input(label + " unpacks to more than 100 times its packed size" + at +
                       ", which no Reddit export does: the archive is not an export Tidora reads.");
    if (archive_bytes > ExportReader::kMaxArchiveBytes)
      return bad_input(label + " takes the archive past 8 GB unpacked" + at + ": Tidora did not read further.");
    return Status::ok();
  };
  // The declared size gives an early no, but it is just what the archive says of itself, so the
  // loop below also counts the bytes that really come out.
  if (info.uncompressed_size > static_cast<ZPOS64_T>(ExportReader::kMaxEntryBytes))
    return bad_input(label + " unpacks to more than 4 GB, more than any Reddit export holds: Tidora did not read it.");
  if (unzOpenCurrentFile(zip) != UNZ_OK) return bad_input(label + " cannot be unpacked: the archive may be damaged.");
  std::string block(kBlock, '\0');
  std::int64_t entry_bytes = 0;
  Status result;
  while (read.refusal().empty()) {
    int n = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()));
    if (n < 0) {
      result = bad_input(label + " cannot be unpacked: the archive is damaged or cut off. Download the export again.");
      break;
    }
    if (n == 0) break;
    entry_bytes += n;
    archive_bytes += n;
    // The bounds are tested before the block is fed, so bytes past a bound do not reach the CSV
    // reader.
    if (result = bounded(entry_bytes); !result.is_ok()) break;
    if (result = read.feed(std::string_view(block.data(), static_cast<std::size_t>(n))); !result.is_ok()) break;
  }
  // Each way out of the loop passes here, so the entry is closed before a failure is returned. The
  // checksum result also comes from this call, and it counts only when the entry was not refused
  // partway.
  const int closed = unzCloseCurrentFile(zip);
  if (!result.is_ok()) return result;
  if (closed == UNZ_CRCERROR && read.refusal().empty())
    return bad_input(label + " is damaged (its checksum does not match). Download the export again.");
  return Status::ok();
}

Status read_zip_file(const ChosenFile& file, ReadSummary& summary, const ExportReader::OnRows& on_rows) {
  std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(file.path.c_str()), unzClose);
  if (!zip)
    return bad_input(file.name +
                     " is not a ZIP archive Tidora can open: it may be damaged or cut off. Download the export again.");
  bool any = false;
  std::int64_t archive_bytes = 0;
  int at = unzGoToFirstFile(zip.get());
  while (at == UNZ_OK) {
    char raw_name[1024];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip.get(), &info, raw_name, sizeof raw_name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return bad_input(file.name + " has an entry Tidora cannot read: the archive may be damaged.");
    }
    const std::string name = replace_invalid_utf8(raw_name);
    const ExportFile kind = classify_export_file(name);
    const bool folder = !name.empty() && name.back() == '/';
    if (kind != ExportFile::kOther && !folder) {
      const std::string label = file.name + ": " + name;
      // Bit 0 of an entry's flags marks it as encrypted. It is tested just for entries that would
      // be read, so an encrypted entry of another kind does not stop the import.
      if (info.flag & 1)
        return bad_input(label +
                         " is encrypted: Tidora cannot read a ZIP with a password. Choose the ZIP as Reddit "
                         "sent it, or its comments.csv and posts.csv.");
      CsvFileRead read(kind, label, summary, on_rows);
      if (auto s = unpack_entry(zip.get(), info, label, read, archive_bytes); !s.is_ok()) return s;
      // settle() adds to either `files` or `ignored`, so growth of `files` shows that the entry
      // was read. Otherwise the line for an entry of unknown kind is the last in `ignored` and can
      // be popped.
      const std::size_t had = summary.files.size();
      if (auto s = settle(read, label, summary); !s.is_ok()) return s;
      // Inside the archive, CSVs that are not comments or posts are the export's other parts: no line.
      if (summary.files.size() > had)
        any = true;
      else if (kind == ExportFile::kUnknown)
        summary.ignored.pop_back();
    }
    at = unzGoToNextFile(zip.get());
  }
  // The loop ends on any code but UNZ_OK, and just this one means that the list was walked to its
  // end.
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
  std::string named_refusal;  // why a file named as comments or posts could not be read
  for (const auto& file : files) {
    const std::string name = lower_ascii(file.name);
    // Content is looked at before the name, so a ZIP saved under another name is still unpacked; a
    // `.zip` name without the signature fails below.
    if (starts_like_zip(file.path)) {
      if (auto s = read_zip_file(file, summary, on_rows); !s.is_ok()) return s;
      continue;
    }
    if (ends_with(name, ".zip")) {
      return bad_input(
          file.name +
          " is not a ZIP archive Tidora can open: it may be damaged or cut off. Download the export again.");
    }
    const ExportFile kind = classify_export_file(file.name);
    if (kind == ExportFile::kOther) {
      summary.ignored.push_back(left_out(file.name));
      continue;
    }
    // Growth of `ignored` shows that this very file was refused. The first refusal of a file named
    // as comments or posts is kept, as it explains more than the general message.
    const std::size_t had = summary.ignored.size();
    if (auto s = read_csv_file(file, kind, summary, on_rows); !s.is_ok()) return s;
    if (summary.ignored.size() > had && kind != ExportFile::kUnknown && named_refusal.empty())
      named_refusal = summary.ignored.back();
  }
  // An empty comments.csv counts as read, so it passes here with no rows. If comments.csv lacks
  // its `id` column but posts.csv was read, the result is still a success and the refusal stays in
  // `ignored`.
  if (summary.files.empty()) {
    if (!named_refusal.empty()) return bad_input(named_refusal);
    std::string message =
        "None of the chosen files is comments.csv or posts.csv (or one of their numbered parts), so there is nothing to import.";
    for (std::size_t i = 0; i < summary.ignored.size() && i < 3; ++i) message += " " + summary.ignored[i];
    return bad_input(message);
  }
  return summary;
}

}  // namespace tidora::service::inventory

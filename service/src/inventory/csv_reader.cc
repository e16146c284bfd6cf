#include "inventory/csv_reader.h"

#include <cstring>

namespace tidora::service::inventory {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

std::string& CsvReader::field() {
  if (count_ == fields_.size()) fields_.emplace_back();
  return fields_[count_];
}

void CsvReader::end_field() {
  if (count_ + 1 >= limits_.fields) {
    overlong_ = true;  // the fields past the last one allowed run together into it, unkept
    return;
  }
  ++count_;
  field().clear();
}

void CsvReader::append(const char* bytes, std::size_t n) {
  std::string& open = field();
  record_bytes_ += n;
  if (overlong_ || open.size() + n > limits_.field_bytes || record_bytes_ > limits_.record_bytes) {
    overlong_ = true;
    return;
  }
  open.append(bytes, n);
}

bool CsvReader::end_record() {
  (void)field();  // the open field, even when nothing was read into it
  ++count_;
  record_open_ = false;
  ++number_;
  // The fields keep their buffers from record to record; only a shorter record drops some.
  fields_.resize(count_);
  count_ = 0;
  // A record cut short is handed over without its fields: what was kept of it depends on where
  // the pieces ended, and it is skipped whole.
  if (overlong_) fields_.assign(1, std::string());
  // A blank line is no record.
  bool blank = fields_.size() == 1 && fields_[0].empty() && record_bytes_ == 0;
  bool go_on = blank ? true : on_record_(fields_, number_);
  if (blank) --number_;
  field().clear();
  overlong_ = false;
  record_bytes_ = 0;
  if (!go_on) stopped_ = true;
  return go_on;
}

bool CsvReader::feed(std::string_view piece) {
  if (stopped_) return false;
  if (!started_) {
    // Hold back the first bytes until it is clear whether they are a byte-order mark.
    while (!piece.empty() && bom_.size() < kBom.size() && kBom.substr(0, bom_.size()) == bom_) {
      bom_ += piece.front();
      piece.remove_prefix(1);
    }
    if (bom_.size() < kBom.size() && kBom.substr(0, bom_.size()) == bom_) return true;
    started_ = true;
    field().clear();
    std::string head = bom_ == kBom ? std::string() : bom_;
    bom_.clear();
    if (!head.empty() && !feed(head)) return false;
  }
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    record_open_ = true;
    if (in_quotes_) {
      if (quote_seen_) {
        quote_seen_ = false;
        if (*p == '"') {
          append(p, 1);
          ++p;
          continue;
        }
        in_quotes_ = false;  // the closing quote; read on unquoted
      } else {
        // Everything up to the next quote belongs to the field: taken in one piece.
        const char* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        const char* stop = quote ? quote : end;
        append(p, static_cast<std::size_t>(stop - p));
        p = stop;
        if (quote) {
          quote_seen_ = true;
          ++p;
        }
        continue;
      }
    }
    const char c = *p;
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') {
        record_open_ = false;
        ++p;
        continue;
      }
    }
    if (c == '"' && field().empty()) {
      in_quotes_ = true;
      ++p;
    } else if (c == ',') {
      end_field();
      ++p;
    } else if (c == '\n' || c == '\r') {
      after_cr_ = c == '\r';
      ++p;
      if (!end_record()) return false;
    } else {
      // A run of plain characters, taken in one piece.
      const char* q = p + 1;
      while (q < end && *q != ',' && *q != '\n' && *q != '\r' && *q != '"') ++q;
      append(p, static_cast<std::size_t>(q - p));
      p = q;
    }
  }
  return true;
}

bool CsvReader::finish() {
  if (stopped_) return false;
  if (!started_) {
    started_ = true;
    std::string head = bom_ == kBom ? std::string() : bom_;
    bom_.clear();
    if (!head.empty() && !feed(head)) return false;
  }
  if (in_quotes_ && !quote_seen_) {
    unterminated_ = true;
    return false;
  }
  in_quotes_ = false;
  quote_seen_ = false;
  if (record_open_ || count_ > 0 || !field().empty()) return end_record();
  return true;
}

}  // namespace tidora::service::inventory

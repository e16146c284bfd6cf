#include "inventory/csv_reader.h"

namespace tidora::service::inventory {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

bool CsvReader::end_record() {
  fields_.push_back(std::move(field_));
  field_.clear();
  record_open_ = false;
  ++number_;
  // A blank line is no record.
  bool blank = fields_.size() == 1 && fields_[0].empty();
  bool go_on = blank ? true : on_record_(fields_, number_);
  if (blank) --number_;
  fields_.clear();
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
    std::string head = bom_ == kBom ? std::string() : bom_;
    bom_.clear();
    if (!head.empty() && !feed(head)) return false;
  }
  for (char c : piece) {
    record_open_ = true;
    if (in_quotes_) {
      if (quote_seen_) {
        quote_seen_ = false;
        if (c == '"') {
          field_ += '"';
          continue;
        }
        in_quotes_ = false;  // the closing quote; fall through to read c unquoted
      } else if (c == '"') {
        quote_seen_ = true;
        continue;
      } else {
        field_ += c;
        continue;
      }
    }
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') {
        record_open_ = false;
        continue;
      }
    }
    if (c == '"' && field_.empty()) {
      in_quotes_ = true;
    } else if (c == ',') {
      fields_.push_back(std::move(field_));
      field_.clear();
    } else if (c == '\n' || c == '\r') {
      after_cr_ = c == '\r';
      if (!end_record()) return false;
    } else {
      field_ += c;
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
  if (record_open_ || !fields_.empty() || !field_.empty()) return end_record();
  return true;
}

}  // namespace tidora::service::inventory

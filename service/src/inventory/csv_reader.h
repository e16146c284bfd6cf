// CsvReader: reads CSV text fed in pieces of any size (a file read in slices, a ZIP entry
// inflated in blocks) and hands over one record at a time, so a file of any length is read in
// constant memory. Quoted fields may hold commas, doubled quotes and line breaks; records end at
// LF or CRLF; a UTF-8 byte-order mark at the very start is dropped. Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tidora::service::inventory {

class CsvReader {
 public:
  // Called with each record and its number (the header is record 1). Returning false stops reading.
  using OnRecord = std::function<bool(const std::vector<std::string>& fields, std::int64_t number)>;

  explicit CsvReader(OnRecord on_record) : on_record_(std::move(on_record)) {}

  // Reads the next piece; false once the callback asked to stop.
  bool feed(std::string_view piece);
  // Ends the text: hands over a last record that has no line break after it. False when the
  // callback stopped, or when the text ends inside a quoted field (then `unterminated()` is true).
  bool finish();
  bool unterminated() const { return unterminated_; }

 private:
  // The field being read, and the steps at its end and its record's end.
  std::string& field();
  void end_field();
  bool end_record();
  OnRecord on_record_;
  std::vector<std::string> fields_;  // the record so far: fields_[0..count_] (the last is open)
  std::size_t count_ = 0;
  std::int64_t number_ = 0;
  std::string bom_;  // the first bytes while a byte-order mark may still be arriving
  bool started_ = false;
  bool in_quotes_ = false;
  bool quote_seen_ = false;  // a quote inside a quoted field: the end of it, or the first of a pair
  bool after_cr_ = false;
  bool record_open_ = false;
  bool stopped_ = false;
  bool unterminated_ = false;
};

}  // namespace tidora::service::inventory

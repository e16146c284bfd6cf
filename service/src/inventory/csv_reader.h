// CsvReader: reads CSV text fed in pieces of any size (a file read in slices, a ZIP entry
// inflated in blocks) and hands over one record at a time, so a file of any length is read in
// constant memory. Quoted fields may hold commas, doubled quotes and line breaks; records end at
// LF or CRLF; a UTF-8 byte-order mark at the very start is dropped. What it holds is bounded
// whatever the text: a field, a record and the number of fields have limits, and a record past
// one is handed over empty and marked overlong, the rest of it read past. Not thread-safe.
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

  struct Limits {
    std::size_t field_bytes = 256 * 1024;  // a 40,000-character post at four bytes a character fits
    std::size_t record_bytes = 1024 * 1024;
    std::size_t fields = 256;
  };

  explicit CsvReader(OnRecord on_record) : CsvReader(std::move(on_record), Limits{}) {}
  CsvReader(OnRecord on_record, Limits limits) : on_record_(std::move(on_record)), limits_(limits) {}

  // Reads the next piece; false once the callback asked to stop.
  bool feed(std::string_view piece);
  // Ends the text: hands over a last record that has no line break after it. False when the
  // callback stopped, or when the text ends inside a quoted field (then `unterminated()` is true).
  bool finish();
  bool unterminated() const { return unterminated_; }
  // While the callback runs: the record went past a limit and was cut short.
  bool overlong() const { return overlong_; }

 private:
  // The field being read, and the steps at its end and its record's end.
  std::string& field();
  void end_field();
  // Adds bytes to the open field unless that takes it or its record past a limit.
  void append(const char* bytes, std::size_t n);
  bool end_record();
  OnRecord on_record_;
  Limits limits_;
  std::size_t record_bytes_ = 0;
  bool overlong_ = false;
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

// Exports of saved copies a person can take away: JSON (every member of each copy), CSV (the
// columns a spreadsheet needs, safe against formula injection) and one self-contained HTML page
// that reads like the person's history. A writer turns copies into text piece by piece, so an
// export of any size is streamed without being held whole in memory.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/status.h"

namespace tidora::service::store {

enum class ExportFormat { kJson, kCsv, kHtml };

// "json", "csv" or "html"; anything else is bad input naming the choices.
Result<ExportFormat> parse_export_format(const std::string& text);
// The download's file name and content type for a format.
std::string export_file_name(ExportFormat format);
std::string export_content_type(ExportFormat format);

// One CSV cell: quoted when it holds a comma, quote or line break; a cell a spreadsheet would read
// as a formula (starting with =, +, -, @, a tab or a carriage return) is quoted with a leading '.
std::string csv_cell(const std::string& text);
// A text member of `object` as an export shows it: the text, or empty when `object` is no object
// or the member is absent or not a text (an export writes what it has and never refuses a copy).
std::string text_or_empty(const nlohmann::json& object, const char* key);
// A JSON value as an export writes it, invalid UTF-8 replaced rather than refused.
std::string export_json_text(const nlohmann::json& value);
// The address of the copy's item on Reddit, or empty when it cannot be told.
std::string item_link(const nlohmann::json& item);

class ExportWriter {
 public:
  static std::unique_ptr<ExportWriter> make(ExportFormat format, std::string exported_at);
  virtual ~ExportWriter() = default;
  virtual std::string begin() = 0;
  virtual std::string copy(const nlohmann::json& record) = 0;
  // A page of copies as the store answers it (a JSON array text). JSON takes the text as it is;
  // the other forms read each copy.
  virtual std::string copies(const std::string& array_json);
  virtual std::string end() = 0;
};

}  // namespace tidora::service::store

/*
 * Turns stored copies into a JSON, CSV or HTML export, built as pieces of text that the caller
 * joins. ExportWriter::make picks the writer; the output is well formed when begin comes first,
 * then any number of copy or copies calls, then end once. The CSV and HTML writers use the shared
 * copies, which parses a page of records and passes each object to copy, while the JSON writer
 * splices the page's text in unparsed. Fields are read through helpers that answer an empty string
 * for a missing or mistyped member, so an incomplete record still exports.
 */
#include "store/copy_export.h"
#include "core/json_depth.h"

#include <cctype>

#include "tidora/html_escape.h"

namespace tidora::service::store {
namespace {

// A score of 0 gives "0" while a missing or non-numeric one gives an empty string, so the two stay
// distinct in the export.
std::string number_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return "";
  return it->dump();
}

std::string action_label(const std::string& action) {
  if (action == "archive") return "Save copies";
  if (action == "edit") return "Replace text";
  if (action == "delete") return "Delete";
  if (action == "editDelete") return "Replace + delete";
  // An action without a label here is shown under its stored name rather than dropped.
  return action;
}

// What a run did with the copied item, in the screen's words. A trace's undo is said as what it
// was, with a vote's direction: "Clear upvote", "Unsave", "Unhide".
std::string copy_action_label(const nlohmann::json& record, const nlohmann::json& item) {
  const std::string action = text_or_empty(record, "action");
  const std::string type = text_or_empty(item, "type");
  // Archiving a vote, save or hide only copies it, so "archive" keeps its usual label. For any
  // other action, a vote whose raw direction is "up" gives "Clear upvote", and one with no known
  // direction gives "Clear vote".
  if (action != "archive" && (type == "vote" || type == "saved" || type == "hidden")) {
    if (type == "saved") return "Unsave";
    if (type == "hidden") return "Unhide";
    // find is fine here because a non-empty type has already shown that item is an object.
    const auto raw = item.find("raw");
    const std::string direction = raw != item.end() && raw->is_object() ? text_or_empty(*raw, "direction") : "";
    return direction == "up" ? "Clear upvote" : direction == "down" ? "Clear downvote" : "Clear vote";
  }
  return action_label(action);
}

std::string service_label(const std::string& service) {
  if (service == "reddit") return "Reddit";
  if (service == "discord") return "Discord";
  return service;
}

// first_ is shared by copy and copies, so single records and whole pages can be mixed and the
// separator still falls only between records. One writer therefore serves one export.
class JsonWriter : public ExportWriter {
 public:
  explicit JsonWriter(std::string at) : at_(std::move(at)) {}
  std::string begin() override { return "{\"exportedAt\":" + export_json_text(at_) + ",\"copies\":[\n"; }
  std::string copy(const nlohmann::json& record) override {
    return (first_ ? (first_ = false, "") : ",\n") + export_json_text(record);
  }
  // The page's array without its brackets: the copies as stored, with the members the store adds.
  std::string copies(const std::string& array_json) override {
    const auto open = array_json.find('[');
    const auto close = array_json.rfind(']');
    // "[]" has its brackets at 0 and 1, so 1 <= 0 + 1 returns early. Here and in the whitespace
    // check below, first_ is left alone, as an empty page that cleared it would put a comma before
    // the first record.
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) return "";
    const auto inner = array_json.substr(open + 1, close - open - 1);
    if (inner.find_first_not_of(" \t\r\n") == std::string::npos) return "";
    // For the pages [{"a":1},{"b":2}] and [{"c":3}], the first call gives {"a":1},{"b":2} and the
    // second a comma, a line break and {"c":3}.
    return (first_ ? (first_ = false, "") : ",\n") + inner;
  }
  std::string end() override { return "\n]}\n"; }

 private:
  std::string at_;
  bool first_ = true;
};

class CsvWriter : public ExportWriter {
 public:
  // The column names must keep the order of the cells listed in copy. The first name must not
  // begin with a hex digit (0-9, a-f), because C++ would read it as part of the \xBF escape just
  // before it.
  std::string begin() override {
    // A byte order mark, so spreadsheets read the file as UTF-8.
    return "\xEF\xBB\xBFsaved_at,service,type,subreddit,created_at,title,text,score,action,item_id,link\r\n";
  }
  std::string copy(const nlohmann::json& record) override {
    // The contains check is needed because operator[] on a const object is undefined for a missing
    // key. The conditional yields a temporary json, which the const reference keeps alive to the
    // end of the method.
    const auto& item = record.contains("item") ? record["item"] : nlohmann::json::object();
    std::string row;
    for (const auto& cell :
         {text_or_empty(record, "archivedAt"), service_label(text_or_empty(item, "service")),
          text_or_empty(item, "type"), text_or_empty(item, "location"), text_or_empty(item, "createdAt"),
          text_or_empty(item, "title"), text_or_empty(item, "body"), number_member(item, "score"),
          copy_action_label(record, item), text_or_empty(item, "id"), item_link(item)}) {
      if (!row.empty()) row += ',';
      row += csv_cell(cell);
    }
    // The first cell never starts with a comma, so an empty first cell needs no care.
    return row + "\r\n";
  }
  std::string end() override { return ""; }
};

class HtmlWriter : public ExportWriter {
 public:
  explicit HtmlWriter(std::string at) : at_(std::move(at)) {}
  std::string begin() override {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>Saved copies from Tidora</title><style>"
           "body{font:15px/1.5 system-ui,sans-serif;max-width:760px;margin:32px auto;padding:0 16px;color:#1d2433}"
           "article{border-bottom:1px solid #e3e6ec;padding:14px 0}h2{font-size:1.05em;margin:0 0 4px}"
           ".meta{color:#5b6475;font-size:.85em}.text{white-space:pre-wrap;overflow-wrap:anywhere;margin:6px 0}"
           "a{color:#2456c8}</style></head><body>\n<h1>Saved copies from Tidora</h1>\n<p class=\"meta\">Exported " +
           html_escape(at_) + "</p>\n";
  }
  // Each value taken from the record passes through html_escape, since titles and bodies are free
  // text that could hold markup. A new field needs the same treatment.
  std::string copy(const nlohmann::json& record) override {
    const auto& item = record.contains("item") ? record["item"] : nlohmann::json::object();
    std::string title = text_or_empty(item, "title");
    std::string link = item_link(item);
    std::string out = "<article>";
    if (!title.empty()) out += "<h2>" + html_escape(title) + "</h2>";
    out += "<p class=\"meta\">" + html_escape(text_or_empty(item, "type")) + " in " +
           html_escape(text_or_empty(item, "location")) + " \u00b7 written " +
           html_escape(text_or_empty(item, "createdAt")) + " \u00b7 " + html_escape(copy_action_label(record, item)) +
           "</p>";
    // The body's line breaks survive as they are, because the .text style sets white-space to
    // pre-wrap.
    out += "<div class=\"text\">" + html_escape(text_or_empty(item, "body")) + "</div>";
    // The fixed "Reddit" wording holds because item_link gives an empty string for other services.
    if (!link.empty()) out += "<a href=\"" + html_escape(link) + "\">Open on Reddit</a>";
    return out + "</article>\n";
  }
  std::string end() override { return "</body></html>\n"; }

 private:
  std::string at_;
};

}  // namespace

std::string text_or_empty(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

std::string export_json_text(const nlohmann::json& value) {
  // Compact output with non-ASCII text left as UTF-8. The replace handler puts U+FFFD where bytes
  // are not valid UTF-8; the default handler would throw and end the export.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<ExportFormat> parse_export_format(const std::string& text) {
  // The match is exact, so "CSV" or an empty string is refused.
  if (text == "json") return ExportFormat::kJson;
  if (text == "csv") return ExportFormat::kCsv;
  if (text == "html") return ExportFormat::kHtml;
  return bad_input("Choose the export format: json, csv or html.");
}

std::string export_file_name(ExportFormat format) {
  switch (format) {
    // Set by the build from formats/saved-copy.json, where the page reads them as well.
    case ExportFormat::kJson: return TIDORA_EXPORT_NAME_JSON;
    case ExportFormat::kCsv: return TIDORA_EXPORT_NAME_CSV;
    case ExportFormat::kHtml: return TIDORA_EXPORT_NAME_HTML;
  }
  // Reached only by a value outside the named formats, as is the fallback in export_content_type.
  return "tidora-saved-copies";
}

std::string export_content_type(ExportFormat format) {
  switch (format) {
    case ExportFormat::kJson: return "application/json; charset=utf-8";
    case ExportFormat::kCsv: return "text/csv; charset=utf-8";
    case ExportFormat::kHtml: return "text/html; charset=utf-8";
  }
  return "application/octet-stream";
}

std::string csv_cell(const std::string& text) {
  // A spreadsheet may run a cell that starts with one of these characters as a formula. Such a
  // cell gets a leading apostrophe inside quotes, so =1+1 is written as "'=1+1" and read as text.
  bool formula = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                                   text[0] == '\t' || text[0] == '\r');
  bool quote = formula || text.find_first_of(",\"\r\n") != std::string::npos;
  if (!quote) return text;
  std::string out = "\"";
  if (formula) out += '\'';
  for (char c : text) {
    // A quote inside a quoted cell is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string item_link(const nlohmann::json& item) {
  if (text_or_empty(item, "service") != "reddit") return "";
  const auto& raw = item.contains("raw") ? item["raw"] : nlohmann::json::object();
  std::string permalink = text_or_empty(raw, "permalink");
  // The leading slash is required because the text is joined straight to the host name; without
  // it, the permalink could change the host. Any other form falls through to the ids.
  if (!permalink.empty() && permalink[0] == '/') return "https://www.reddit.com" + permalink;
  std::string id = text_or_empty(item, "remoteId");
  // Reddit marks posts with t3_ and comments with t1_, and addresses leave the prefix out: t3_abc
  // gives the path /comments/abc/.
  if (id.rfind("t3_", 0) == 0) return "https://www.reddit.com/comments/" + id.substr(3) + "/";
  std::string post = text_or_empty(raw, "link_id");
  // A comment's address also needs its post. t1_def with link_id t3_abc gives
  // /comments/abc/_/def/, where the underscore fills the place of the title. Without a post id
  // there is no link.
  if (id.rfind("t1_", 0) == 0 && post.rfind("t3_", 0) == 0) {
    return "https://www.reddit.com/comments/" + post.substr(3) + "/_/" + id.substr(3) + "/";
  }
  return "";
}

std::string ExportWriter::copies(const std::string& array_json) {
  auto list = parse_bounded(array_json);
  // Anything but an array adds nothing to the export, and entries that are not objects are skipped
  // one by one.
  if (!list.is_array()) return "";
  std::string out;
  for (const auto& record : list) {
    if (record.is_object()) out += copy(record);
  }
  return out;
}

// The CSV writer takes no export time because its format has no place for one. Null comes back
// only for a value outside the enum's named formats.
std::unique_ptr<ExportWriter> ExportWriter::make(ExportFormat format, std::string exported_at) {
  switch (format) {
    case ExportFormat::kJson: return std::make_unique<JsonWriter>(std::move(exported_at));
    case ExportFormat::kCsv: return std::make_unique<CsvWriter>();
    case ExportFormat::kHtml: return std::make_unique<HtmlWriter>(std::move(exported_at));
  }
  return nullptr;
}

}  // namespace tidora::service::store

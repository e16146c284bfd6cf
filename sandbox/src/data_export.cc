/*
 * Turns a sample history into CSV text and packs it into a ZIP. Items are first selected as
 * pointers into the history, then formatted and joined into one or more parts, each with its own
 * header; the callers either return a single part or write them all to the archive. The history
 * must stay unchanged while those pointers are in use. Header and row are built separately, so a
 * column added to one must be added at the same place in the other.
 */
#include "data_export.h"

#include <minizip/zip.h>

#include <ctime>
#include <vector>

#include "item.h"

namespace tidora::sandbox {
namespace {

// Quotes only where the text needs it and doubles inner quotes: a,"b" becomes "a,""b""", while
// plain text is returned unchanged.
std::string quoted(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Drops fractions of a second and prints in UTC: 0.5 gives "1970-01-01 00:00:00 UTC".
std::string export_date(double epoch) {
  std::time_t t = static_cast<std::time_t>(epoch);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

std::vector<const Item*> rows_of(const SampleHistory& history, bool posts, const ExportOptions& options) {
  std::vector<const Item*> out;
  const Kind kind = posts ? Kind::kPost : Kind::kComment;
  if (!options.of_foreign) {
    for (const auto& item : history.own) {
      if (item.kind == kind) out.push_back(&item);
    }
  }
  // -1 means no limit, since only a positive count is lowered and only 0 stops the loop. The limit
  // holds for each kind on its own: 3 allows three comments and three posts.
  int foreign = options.of_foreign ? -1 : options.foreign_rows;
  for (const auto& item : history.foreign) {
    if (foreign == 0) break;
    if (item.kind != kind) continue;
    out.push_back(&item);
    if (foreign > 0) --foreign;
  }
  return out;
}

std::string header(bool posts, const ExportOptions& options) {
  if (posts) return "id,permalink,date,ip,subreddit,gildings,title,url,body\r\n";
  return options.new_layout
             ? "id,permalink,date,ip,subreddit,gildings,gildings_silver,gildings_supergold,link,parent,body,media\r\n"
             : "id,permalink,date,ip,subreddit,gildings,link,parent,body,media\r\n";
}

std::string row(const Item& item, bool posts, const ExportOptions& options) {
  const std::string link = "https://www.reddit.com" + permalink(item);
  const std::string body = item.deleted ? "[deleted]" : item.body;
  // The doubled comma leaves the ip column empty; the 0 after the subreddit is gildings.
  std::string out =
      item.id + "," + quoted(link) + "," + export_date(item.created_utc) + ",," + quoted(item.subreddit) + ",0,";
  if (posts) return out + quoted(item.title) + "," + quoted(item.url) + "," + quoted(body) + "\r\n";
  // These two values must come before the link, where the new header has its two extra gildings
  // columns.
  if (options.new_layout) out += "0,0,";
  // The last comma leaves the media column empty.
  return out + quoted(item.link_permalink) + "," + item.parent_id + "," + quoted(body) + ",\r\n";
}

// The rows in files of at most part_rows each (one file when part_rows is 0).
std::vector<std::string> csv_parts(const SampleHistory& history, bool posts, const ExportOptions& options) {
  const auto rows = rows_of(history, posts, options);
  const std::string bom = options.bom ? "\xEF\xBB\xBF" : "";
  std::vector<std::string> parts;
  std::string current;
  std::size_t in_part = 0;
  for (const Item* item : rows) {
    // A part gets its header only when a row arrives, so four rows at two per part give two files
    // and no third with just a header.
    if (current.empty()) current = bom + header(posts, options);
    current += row(*item, posts, options);
    if (options.part_rows > 0 && ++in_part >= static_cast<std::size_t>(options.part_rows)) {
      parts.push_back(std::move(current));
      current.clear();
      in_part = 0;
    }
  }
  // Adds the unfinished last part, so five rows at two per part give 2, 2 and 1. Without rows it
  // adds a part with only the header, so the result is never empty and front() in export_csv is
  // valid.
  if (!current.empty() || parts.empty()) parts.push_back(current.empty() ? bom + header(posts, options) : current);
  return parts;
}

bool add_file(zipFile zip, const std::string& name, const std::string& text) {
  zip_fileinfo info{};
  if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK) {
    return false;
  }
  // Empty text needs no write, and the entry is closed even after a failed write.
  bool ok = text.empty() || zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK;
  return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

}  // namespace

std::string export_csv(const SampleHistory& history, bool posts, const ExportOptions& options) {
  // Works on a copy without splitting, so the first part holds all rows.
  ExportOptions whole = options;
  whole.part_rows = 0;
  return csv_parts(history, posts, whole).front();
}

bool write_export_zip(const SampleHistory& history, const ExportOptions& options, const std::string& path,
                      std::string* error) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) {
    *error = "cannot create " + path;
    return false;
  }
  bool ok = true;
  for (bool posts : {false, true}) {
    const auto parts = csv_parts(history, posts, options);
    const std::string stem = posts ? "posts" : "comments";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string name = parts.size() == 1 ? stem + ".csv" : stem + "_" + std::to_string(i + 1) + ".csv";
      // After the first failure no more entries are added, but the loop runs on and the archive is
      // still closed below.
      ok = ok && add_file(zip, name, parts[i]);
    }
  }
  // Files an importer must not take as the account's items: saved_comments.csv lists other
  // people's comments.
  std::string saved = "id,permalink\r\n";
  // Lists each foreign comment, whatever foreign_rows says.
  for (const auto& item : history.foreign) {
    if (item.kind == Kind::kComment) saved += item.id + "," + "https://www.reddit.com" + permalink(item) + "\r\n";
  }
  ok = ok && add_file(zip, "saved_comments.csv", saved);
  ok = ok && add_file(zip, "comment_votes.csv", "id,permalink,direction\r\n");
  ok = ok && add_file(zip, "statistics.csv", "statistic,value\r\naccount name," + std::string("sample") + "\r\n");
  // Must run on failure too, to release the handle. It also writes the archive's directory, so its
  // own failure counts.
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

}  // namespace tidora::sandbox

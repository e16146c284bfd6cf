/*
 * Turns the sample history into CSV text and packs it with minizip into one archive. For posts and
 * comments, rows_of selects items, row formats each one and split_parts puts the lines under a
 * header; the trace files share that last step with lines from trace_rows. add_file stores each
 * finished text as a ZIP entry, while export_csv returns a single text without touching a file.
 * Pointers into the history are held between steps, so it must not change during a call.
 */
#include "data_export.h"

#include <minizip/zip.h>

#include <ctime>
#include <vector>

#include "item.h"

namespace tidora::sandbox {
namespace {

// A field with a comma, quote or line break is wrapped in quotes and its inner quotes are doubled,
// so a "b", c becomes "a ""b"", c". Other text, empty text included, passes unchanged.
std::string quoted(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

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
  // -1 means no limit, since the loop stops only at 0 and counts down only from positive values.
  // With foreign_rows 2, the first two foreign items of the wanted kind are listed; items of the
  // other kind do not use up the count.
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

// The fields must follow the column order of header(). The ip and media columns stay empty and the
// gilding counts are fixed at 0; a deleted item shows the marker whatever item.body holds.
std::string row(const Item& item, bool posts, const ExportOptions& options) {
  const std::string link = "https://www.reddit.com" + permalink(item);
  const std::string body = item.deleted ? "[deleted]" : item.body;
  std::string out =
      item.id + "," + quoted(link) + "," + export_date(item.created_utc) + ",," + quoted(item.subreddit) + ",0,";
  if (posts) return out + quoted(item.title) + "," + quoted(item.url) + "," + quoted(body) + "\r\n";
  if (options.new_layout) out += "0,0,";
  return out + quoted(item.link_permalink) + "," + item.parent_id + "," + quoted(body) + ",\r\n";
}

// Text rows under a header in files of at most part_rows rows each (one file when part_rows is 0).
std::vector<std::string> split_parts(const std::string& head, const std::vector<std::string>& rows,
                                     const ExportOptions& options) {
  const std::string bom = options.bom ? "\xEF\xBB\xBF" : "";
  std::vector<std::string> parts;
  std::string current;
  std::size_t in_part = 0;
  for (const std::string& line : rows) {
    // The header is added only once a row arrives, so 4 rows with part_rows 2 give two files and
    // not a third holding just a header.
    if (current.empty()) current = bom + head;
    current += line;
    if (options.part_rows > 0 && ++in_part >= static_cast<std::size_t>(options.part_rows)) {
      parts.push_back(std::move(current));
      // A moved-from string has unspecified contents; the empty check above needs it truly empty
      // to start the next part.
      current.clear();
      in_part = 0;
    }
  }
  // With no rows this still yields one header-only text, so the result is never empty, which
  // export_csv relies on when it takes front().
  if (!current.empty() || parts.empty()) parts.push_back(current.empty() ? bom + head : current);
  return parts;
}

// The rows in files of at most part_rows each (one file when part_rows is 0).
std::vector<std::string> csv_parts(const SampleHistory& history, bool posts, const ExportOptions& options) {
  std::vector<std::string> rows;
  for (const Item* item : rows_of(history, posts, options)) rows.push_back(row(*item, posts, options));
  return split_parts(header(posts, options), rows, options);
}

// The account's traces of one kind on posts or comments, newest first as Reddit lists them.
std::vector<std::string> trace_rows(const SampleHistory& history, const std::string& file) {
  // post_votes matches by its prefix, saved_posts and hidden_posts by _posts; comment_votes and
  // saved_comments match neither and mean comments.
  const bool posts = file.rfind("post_", 0) == 0 || file.find("_posts") != std::string::npos;
  const bool votes = file.find("votes") != std::string::npos;
  std::vector<const Item*> items;
  for (const auto* list : {&history.own, &history.foreign}) {
    for (const Item& item : *list) {
      if ((item.kind == Kind::kPost) != posts) continue;
      // A name without votes in it that does not start with saved falls through to the hidden
      // flag.
      const bool has = votes ? item.vote != 0 : file.rfind("saved", 0) == 0 ? item.saved : item.hidden;
      if (has) items.push_back(&item);
    }
  }
  std::vector<std::string> rows;
  for (const Item* item : items) {
    std::string line = item->id + "," + quoted("https://www.reddit.com" + permalink(*item));
    if (votes) line += item->vote > 0 ? ",up" : ",down";
    rows.push_back(line + "\r\n");
  }
  return rows;
}

bool add_file(zipFile zip, const std::string& name, const std::string& text) {
  zip_fileinfo info{};
  if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK) {
    return false;
  }
  bool ok = text.empty() || zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK;
  // The entry is closed even when writing failed, because minizip keeps one entry open at a time;
  // either failure makes the result false.
  return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

}  // namespace

std::string export_csv(const SampleHistory& history, bool posts, const ExportOptions& options) {
  ExportOptions whole = options;
  whole.part_rows = 0;
  return csv_parts(history, posts, whole).front();
}

Status write_export_zip(const SampleHistory& history, const ExportOptions& options, const std::string& path) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return internal_error("cannot create " + path);
  bool ok = true;
  for (bool posts : {false, true}) {
    const auto parts = csv_parts(history, posts, options);
    const std::string stem = posts ? "posts" : "comments";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string name = parts.size() == 1 ? stem + ".csv" : stem + "_" + std::to_string(i + 1) + ".csv";
      ok = ok && add_file(zip, name, parts[i]);
    }
  }
  // The traces, which an importer must not take as the account's own posts and comments: the
  // saved files list other people's things above all.
  for (const std::string stem : {"post_votes", "comment_votes", "saved_posts", "saved_comments", "hidden_posts"}) {
    const std::string head =
        stem.find("votes") != std::string::npos ? "id,permalink,direction\r\n" : "id,permalink\r\n";
    const auto parts = split_parts(head, trace_rows(history, stem), options);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string name = parts.size() == 1 ? stem + ".csv" : stem + "_" + std::to_string(i + 1) + ".csv";
      ok = ok && add_file(zip, name, parts[i]);
    }
  }
  ok = ok && add_file(zip, "statistics.csv", "statistic,value\r\naccount name," + std::string("sample") + "\r\n");
  // zipClose writes the archive's central directory, so its failure counts as a write error. It
  // also runs after an earlier failure, which skips the remaining entries, to release the handle.
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  if (!ok) return internal_error("cannot write " + path);
  return Status::ok();
}

}  // namespace tidora::sandbox

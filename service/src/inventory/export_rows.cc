/*
 * Turns the file names, header rows and records of a CSV export into typed rows. A name is sorted
 * first, and a header can be sorted by its columns when the name gives kUnknown.
 * ExportRowReader::from_header then fixes the column positions once for a file, and read applies
 * them to each record, using parse_export_date for the time and trace_kind_of for the key. Nothing
 * is shared between calls except the reader's positions, kind and file name, which read leaves
 * unchanged.
 */
#include "inventory/export_rows.h"

#include <algorithm>
#include <cctype>

#include "core/ascii_case.h"

namespace tidora::service::inventory {
namespace {

std::string trim(const std::string& s) {
  auto start = s.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  auto end = s.find_last_not_of(" \t\r\n");
  return s.substr(start, end - start + 1);
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Upper case is refused, so the caller must lower the id first, as ExportRowReader::read does.
bool is_base36_id(const std::string& id) {
  if (id.empty() || id.size() > 16) return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'z'); });
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last in
  // the shifted year. For 2017-04-24: era 5, yoe 17, doy 31 + 23 = 54, doe 6205 + 4 - 0 + 54 =
  // 6263, so 730485 + 6263 - 719468 = 17280 days.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is moved down by 399 first to land in the
  // right 400-year era and keep yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

ExportFile classify_export_file(const std::string& name) {
  // Both separators count, so a path written with backslashes is reduced to its last part too.
  const auto slash = name.find_last_of("/\\");
  const std::string base = lower_ascii(name.substr(slash == std::string::npos ? 0 : slash + 1));
  if (!ends_with(base, ".csv")) return ExportFile::kOther;
  const std::string stem = base.substr(0, base.size() - 4);
  // A numbered part (comments_2.csv) or a browser's second download (comments (1).csv, comments-1.csv).
  auto numbered = [&stem](const std::string& word) {
    // The word must start the stem and only a number may follow: "comments (1)" leaves " (1)",
    // then "(1)", then "1" and matches, while "comments_old" leaves "old" and does not. A
    // separator with nothing after it is refused as well.
    if (stem.rfind(word, 0) != 0) return false;
    std::string rest = stem.substr(word.size());
    if (rest.empty()) return true;
    if (rest[0] == ' ' || rest[0] == '_' || rest[0] == '-') rest.erase(0, 1);
    if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')') rest = rest.substr(1, rest.size() - 2);
    return !rest.empty() && rest.size() <= 6 &&
           std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  if (numbered("comments")) return ExportFile::kComments;
  if (numbered("posts")) return ExportFile::kPosts;
  if (numbered("post_votes")) return ExportFile::kPostVotes;
  if (numbered("comment_votes")) return ExportFile::kCommentVotes;
  if (numbered("saved_posts")) return ExportFile::kSavedPosts;
  if (numbered("saved_comments")) return ExportFile::kSavedComments;
  if (numbered("hidden_posts")) return ExportFile::kHiddenPosts;
  // Other files of the export that list other people's items: never read as the person's own.
  if (base.rfind("saved_", 0) == 0 || base.rfind("hidden_", 0) == 0) return ExportFile::kOther;
  return ExportFile::kUnknown;
}

std::string trace_kind_of(ExportFile kind) {
  switch (kind) {
    case ExportFile::kPostVotes:
    case ExportFile::kCommentVotes: return "vote";
    case ExportFile::kSavedPosts:
    case ExportFile::kSavedComments: return "saved";
    case ExportFile::kHiddenPosts: return "hidden";
    // The empty text is what ExportRowReader::read tests to leave a fullname without a trace
    // prefix.
    default: return "";
  }
}

ExportFile classify_export_header(const std::vector<std::string>& header) {
  bool id = false, parent = false, body = false, title = false, url = false;
  for (const auto& column : header) {
    const std::string name = lower_ascii(trim(column));
    id = id || name == "id";
    parent = parent || name == "parent";
    body = body || name == "body";
    title = title || name == "title";
    url = url || name == "url";
  }
  // A title rules out comments, so a header with id, parent, body and title falls through to
  // posts.
  if (id && parent && body && !title) return ExportFile::kComments;
  if (id && title && (url || body)) return ExportFile::kPosts;
  return ExportFile::kOther;
}

std::optional<std::int64_t> parse_export_date(const std::string& raw) {
  // Read by hand: one date per row of a 100,000-row export.
  const std::string text = trim(raw);
  std::size_t at = 0;
  // Takes exactly this many digits at the cursor, so "2017-4-24" fails at the month. On failure
  // neither the cursor nor the output changes.
  auto number = [&](std::size_t digits, int* out) {
    if (at + digits > text.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char c = text[at + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    at += digits;
    *out = v;
    return true;
  };
  auto expect = [&](auto accept) {
    if (at >= text.size() || !accept(text[at])) return false;
    ++at;
    return true;
  };
  int year, month, day, hour, minute, second;
  if (!number(4, &year) || !expect([](char c) { return c == '-'; }) || !number(2, &month) ||
      !expect([](char c) { return c == '-'; }) || !number(2, &day) ||
      !expect([](char c) { return c == ' ' || c == 'T'; }) || !number(2, &hour) ||
      !expect([](char c) { return c == ':'; }) || !number(2, &minute) || !expect([](char c) { return c == ':'; }) ||
      !number(2, &second)) {
    return std::nullopt;
  }
  // Second 60 is let through for a leap second and simply counts into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // A fraction is skipped, not rounded, but a dot without digits after it refuses the whole date.
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == digits) return std::nullopt;
  }
  std::int64_t t = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                   hour * 3600 + minute * 60 + second;
  // Taken before the cursor moves on, so the sign is still at zone[0] when the offset is applied
  // below.
  const std::string zone = text.substr(at);
  if (zone.empty() || zone == "Z" || zone == " UTC" || zone == "UTC") return t;
  if (zone[0] == '+' || zone[0] == '-') {
    at += 1;
    int oh, om;
    if (!number(2, &oh)) return std::nullopt;
    if (at < text.size() && text[at] == ':') ++at;
    if (!number(2, &om) || at != text.size() || oh > 23 || om > 59) return std::nullopt;
    const int offset = oh * 3600 + om * 60;
    // The written time is local to its offset, so a positive offset is subtracted: 20:52:15+02:00
    // becomes 18:52:15 UTC.
    return zone[0] == '+' ? t - offset : t + offset;
  }
  return std::nullopt;
}

std::optional<ExportRowReader> ExportRowReader::from_header(ExportFile kind, const std::vector<std::string>& header,
                                                            const std::string& file, std::string* error) {
  ExportRowReader r;
  r.kind_ = kind;
  r.file_ = file;
  // Positions come from names, so column order does not matter and unknown columns are passed
  // over. If a name appears twice, or both date and created_utc are present, the later column
  // wins.
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = lower_ascii(trim(header[i]));
    const int at = static_cast<int>(i);
    if (name == "id")
      r.id_ = at;
    else if (name == "date" || name == "created_utc")
      r.date_ = at;
    else if (name == "subreddit")
      r.subreddit_ = at;
    else if (name == "permalink")
      r.permalink_ = at;
    else if (name == "body")
      r.body_ = at;
    else if (name == "title")
      r.title_ = at;
  }
  if (r.id_ < 0) {
    *error =
        file +
        " has no `id` column, so Tidora cannot tell which items it lists. Choose the comments.csv and posts.csv of Reddit's data export.";
    return std::nullopt;
  }
  return r;
}

std::optional<ExportRow> ExportRowReader::read(const std::vector<std::string>& record, std::int64_t number,
                                               std::string* problem) const {
  // A column the header lacks (-1) or a record too short to reach it reads as empty text, so only
  // a bad id drops a row.
  auto field = [&record](int at) {
    return at >= 0 && at < static_cast<int>(record.size()) ? record[static_cast<std::size_t>(at)] : std::string();
  };
  const std::string where = file_ + " row " + std::to_string(number) + ": ";
  std::string id = lower_ascii(trim(field(id_)));
  // Tolerate ids written with their type prefix.
  const bool post = kind_ == ExportFile::kPosts || kind_ == ExportFile::kPostVotes ||
                    kind_ == ExportFile::kSavedPosts || kind_ == ExportFile::kHiddenPosts;
  const std::string prefix = post ? "t3_" : "t1_";
  // Only the prefix that fits the file's kind is removed. In a posts file "t3_abc" becomes "abc",
  // while "t1_abc" keeps its underscore and is refused by the check below.
  if (id.rfind(prefix, 0) == 0) id = id.substr(3);
  if (!is_base36_id(id)) {
    *problem = where + "the id \"" + trim(field(id_)) + "\" is not a Reddit id; the row was skipped.";
    return std::nullopt;
  }
  ExportRow row;
  row.is_post = post;
  row.fullname = prefix + id;
  // A trace is keyed by its kind and the thing, as the history load keys it.
  if (const std::string trace = trace_kind_of(kind_); !trace.empty()) row.fullname = trace + ":" + row.fullname;
  row.subreddit = trim(field(subreddit_));
  row.permalink = trim(field(permalink_));
  // Body and title keep their surrounding white space, unlike the other fields.
  row.body = field(body_);
  row.title = field(title_);
  // Clears what an earlier row may have left, so a kept row has a problem text only when its own
  // date failed. A file without a date column gives created_utc 0 and no problem.
  problem->clear();
  if (date_ >= 0) {
    if (auto t = parse_export_date(field(date_))) {
      row.created_utc = *t;
    } else {
      *problem = where + "the date \"" + trim(field(date_)) +
                 "\" is not a date Tidora can read; Tidora takes the date from Reddit instead.";
    }
  }
  return row;
}

}  // namespace tidora::service::inventory

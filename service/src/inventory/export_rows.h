// The rows of Reddit's data export that name the person's own items and traces: which files hold
// them (comments.csv, posts.csv, their numbered parts and the names a browser gives a second
// download, or any CSV with their header; the vote, saved and hidden files as traces, never as the
// person's own items) and how a row becomes an item, read by header name so both of Reddit's
// column layouts and any added columns work. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tidora::service::inventory {

// kOther: a file of the export that lists no items of the person's own nor traces of theirs
// (messages …); kUnknown: a CSV whose name says nothing, told by its header. The trace files list
// the person's votes (post_votes.csv, comment_votes.csv), saved things (saved_posts.csv,
// saved_comments.csv) and hidden posts (hidden_posts.csv): mostly other people's things, each read
// as a trace of its own kind and never as an item the person wrote.
enum class ExportFile {
  kComments,
  kPosts,
  kOther,
  kUnknown,
  kPostVotes,
  kCommentVotes,
  kSavedPosts,
  kSavedComments,
  kHiddenPosts
};

// The trace kind a trace file lists ("vote", "saved", "hidden"), or empty for any other file.
std::string trace_kind_of(ExportFile kind);

// What a CSV file of the export holds, from its name (a path inside the ZIP is reduced to its last
// part; case does not matter): "comments.csv", "comments_2.csv", "comments (1).csv" and the like.
ExportFile classify_export_file(const std::string& name);
// What a CSV of unknown name holds, from its header row: comments have `id`, `parent` and `body`,
// posts `id`, `title` and `url` or `body`; kOther for any other header.
ExportFile classify_export_header(const std::vector<std::string>& header);

struct ExportRow {
  // t1_… or t3_…; for a trace, "<kind>:" and the thing's fullname (the trace's item id)
  std::string fullname;
  bool is_post = false;
  std::int64_t created_utc = 0;  // 0 when the row's date could not be read
  std::string subreddit;
  std::string permalink;
  std::string body;
  std::string title;
};

// Maps the records of one file: built from its header, then given each data record.
class ExportRowReader {
 public:
  // Fails (with the file's name) when the header has no `id` column.
  static std::optional<ExportRowReader> from_header(ExportFile kind, const std::vector<std::string>& header,
                                                    const std::string& file, std::string* error);

  // The record as a row, or nothing with `problem` set ("comments.csv row 7: …"). A date that cannot be
  // read leaves created_utc 0 and sets `problem` too, but the row is kept: Reddit gives the date back.
  std::optional<ExportRow> read(const std::vector<std::string>& record, std::int64_t number,
                                std::string* problem) const;

 private:
  ExportFile kind_ = ExportFile::kComments;
  std::string file_;
  int id_ = -1, date_ = -1, subreddit_ = -1, permalink_ = -1, body_ = -1, title_ = -1;
};

// "YYYY-MM-DD HH:MM:SS UTC" or ISO 8601 ("2017-04-24T18:52:15Z", with fraction or offset) to
// epoch seconds; nothing for other text.
std::optional<std::int64_t> parse_export_date(const std::string& text);

}  // namespace tidora::service::inventory

// What the app page's file chooser looks like, decided from what the page's <input type="file">
// accepts: for the data export (ZIP or CSV) a dialog titled for it, opening in the Downloads folder
// (where a browser leaves the export), showing only ZIP and CSV files; otherwise a plain chooser.
// Pure; any thread.
#pragma once

#include <string>
#include <vector>

namespace tidora::shell::platform {

struct FileChoice {
  std::string title;
  std::string folder;                 // where the dialog opens; empty: the toolkit's choice
  std::string filter_name;            // empty: no filter
  std::vector<std::string> patterns;  // the filter's file name patterns
  bool multiple = false;
};

// ACCEPTED: the MIME types and file name patterns the input accepts (as WebKit gives them).
// DOWNLOADS: the person's Downloads folder, or "" when there is none; HOME: the home folder.
FileChoice plan_file_choice(const std::vector<std::string>& accepted, bool multiple, const std::string& downloads,
                            const std::string& home);

}  // namespace tidora::shell::platform

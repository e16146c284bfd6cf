// A file sent while it is written: its beginning, then one page of rows after another, each read
// from the history only when the answer wants the next piece (and under the history's lock only
// while it is read), then its end. So a file of any size is never held whole. Used by the saved
// copies' export and a run's report.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/status.h"

namespace tidora::service::actions {

// The next piece of the file into `*piece`; false after the last one.
using FilePieces = std::function<bool(std::string* piece)>;

// What a paged file is made of. `page` reads the next page's text and says whether another
// follows; it keeps its own place between calls.
struct PagedFile {
  std::string begin;
  std::function<Result<std::string>(bool* more)> page;
  std::function<std::string()> end;
};

// The pieces of `file`. A page that cannot be read ends the file where it is, with a line on
// standard error naming `what` stopped early: the answer has begun, so no error status can follow.
FilePieces paged_file(PagedFile file, std::string what);

}  // namespace tidora::service::actions

// The rules that decide whether a UI build can be embedded into the shell, kept apart from the
// embedding tool so that tests can run them on small folders. Pure functions; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tidora::bundle {

// One file of the UI build as the shell will serve it.
struct DistFile {
  std::string path;            // request path, "/index.html" or "/assets/…"
  std::filesystem::path file;  // where it lies on disk
  std::string content_type;    // what its extension implies
};

struct DistCheck {
  std::vector<DistFile> files;  // index.html first, then the JS module, then the stylesheet
  std::string error;            // empty when the folder can be embedded
  bool ok() const { return error.empty(); }
};

// Checks that `dist` holds exactly index.html, one .js and one .css file under assets/, and that
// the entry document names exactly those two assets. On failure `error` says what is wrong in a
// sentence fit for a build log; a missing folder is a failure too.
DistCheck check_dist(const std::filesystem::path& dist);

// The content type for a request path's extension; "application/octet-stream" when unknown.
std::string content_type_for(std::string_view path);

// The `src` and `href` values in an entry document that point into /assets/, in document order.
std::vector<std::string> entry_asset_references(std::string_view html);

}  // namespace tidora::bundle

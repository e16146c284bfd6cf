/*
 * Decides whether a UI build folder has the exact shape the shell embeds, and lists its files when
 * it does. The folder walk sorts each file into entry document, script, stylesheet or stray. The
 * links in the entry document are then compared with the files found, in both directions. Problems
 * gather into one message so that a build log shows them together, and the file list is filled
 * only when there are none.
 */
#include "bundle_manifest.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <system_error>

namespace tidora::bundle {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// An empty list reads as "none", so a build without scripts reports "0 JS files under assets/
// (none)".
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  if (ends_with(path, ".html")) return "text/html; charset=utf-8";
  if (ends_with(path, ".js") || ends_with(path, ".mjs")) return "text/javascript; charset=utf-8";
  if (ends_with(path, ".css")) return "text/css; charset=utf-8";
  if (ends_with(path, ".svg")) return "image/svg+xml";
  if (ends_with(path, ".png")) return "image/png";
  if (ends_with(path, ".json")) return "application/json";
  return "application/octet-stream";
}

std::vector<std::string> entry_asset_references(std::string_view html) {
  // The value must begin with /assets/ right after its opening quote, so full URLs and unquoted
  // values do not match. Case is ignored, so HREF counts too.
  static const std::regex kRef(R"re((?:src|href)\s*=\s*["'](/assets/[^"']+)["'])re", std::regex::icase);
  std::vector<std::string> refs;
  // The regex iterator works on std::string iterators and keeps them while it runs, so the view is
  // copied into a string that outlives the loop.
  const std::string text(html);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kRef); it != std::sregex_iterator(); ++it) {
    refs.push_back((*it)[1].str());
  }
  return refs;
}

DistCheck check_dist(const std::filesystem::path& dist) {
  DistCheck result;
  std::error_code ec;
  if (!std::filesystem::is_directory(dist, ec)) {
    result.error =
        "The UI build folder " + dist.string() + " does not exist; build the UI first (npm run build in ui/).";
    return result;
  }

  std::vector<std::string> js;
  std::vector<std::string> css;
  std::vector<std::string> stray;
  bool has_index = false;
  // Opening and stepping report through the error code instead of throwing; a failure ends the
  // loop and is turned into a message after it.
  for (auto it = std::filesystem::recursive_directory_iterator(dist, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory()) continue;
    const std::string rel = "/" + std::filesystem::relative(it->path(), dist).generic_string();
    // The second search starts at 8, the length of "/assets/", so a later slash means a subfolder:
    // "/assets/img/logo.png" has one at 11 and ends up among the strays.
    const bool in_assets = rel.rfind("/assets/", 0) == 0 && rel.find('/', 8) == std::string::npos;
    if (rel == "/index.html") {
      has_index = true;
    } else if (in_assets && ends_with(rel, ".js")) {
      js.push_back(rel);
    } else if (in_assets && ends_with(rel, ".css")) {
      css.push_back(rel);
    } else {
      stray.push_back(rel);
    }
  }
  if (ec) {
    result.error = "Could not read the UI build folder " + dist.string() + ": " + ec.message() + ".";
    return result;
  }
  // Directory iteration has no specified order; sorting makes the messages the same from run to
  // run.
  std::sort(js.begin(), js.end());
  std::sort(css.begin(), css.end());
  std::sort(stray.begin(), stray.end());

  std::vector<std::string> problems;
  if (!has_index) problems.push_back("there is no index.html");
  if (js.size() != 1) problems.push_back(std::to_string(js.size()) + " JS files under assets/ (" + join(js) + ")");
  if (css.size() != 1) problems.push_back(std::to_string(css.size()) + " CSS files under assets/ (" + join(css) + ")");
  if (!stray.empty()) problems.push_back("unexpected files " + join(stray));

  if (has_index) {
    std::ifstream in(dist / "index.html", std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> refs = entry_asset_references(html);
    std::vector<std::string> missing;
    for (const auto& ref : refs) {
      if (std::find(js.begin(), js.end(), ref) == js.end() && std::find(css.begin(), css.end(), ref) == css.end()) {
        missing.push_back(ref);
      }
    }
    if (!missing.empty()) problems.push_back("index.html names missing assets " + join(missing));
    // The reverse check needs exactly one file of each kind. With any other count a problem is
    // already recorded, and there is no single asset to expect.
    for (const auto& asset :
         js.size() == 1 && css.size() == 1 ? std::vector{js[0], css[0]} : std::vector<std::string>{}) {
      if (std::find(refs.begin(), refs.end(), asset) == refs.end()) {
        problems.push_back("index.html does not name " + asset);
      }
    }
  }

  if (!problems.empty()) {
    result.error = "The UI build in " + dist.string() +
                   " must be exactly index.html, one JS and one CSS file under assets/, all named by "
                   "index.html: " +
                   join(problems) + ".";
    return result;
  }
  // Indexing is valid because any count other than one has returned above. The leading slash is
  // cut off since joining an absolute path would replace the folder instead of extending it.
  for (const auto& rel : {std::string("/index.html"), js[0], css[0]}) {
    result.files.push_back({rel, dist / rel.substr(1), content_type_for(rel)});
  }
  return result;
}

}  // namespace tidora::bundle

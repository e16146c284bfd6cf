/*
 * Checks the service's entry file for a fixed marker text, loads the sign-in page that lies beside
 * it, and later fills that page in for each result. open() has to succeed first, since it puts the
 * template in place; signin_page() then works on a copy, so the template keeps its placeholders
 * for the next call.
 */
#include "app/service_folder.h"

#include <fstream>
#include <sstream>

#include "tidora/html_escape.h"

namespace tidora::service {
namespace {

constexpr const char* kManifestMark = "export const service = \"tidora-api\"";

Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::error(ErrorKind::kNotFound, "cannot read " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void replace_all(std::string& s, const std::string& what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement that itself contains `what` is
  // not replaced again and the loop ends.
  for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
    s.replace(pos, what.size(), with);
  }
}

}  // namespace

Result<ServiceFolder> ServiceFolder::open(const std::string& entry) {
  auto manifest = read_file(entry);
  if (!manifest.is_ok()) return bad_input("The service entry " + entry + " does not exist.");
  if (manifest->find(kManifestMark) == std::string::npos) {
    return bad_input("The service entry " + entry + " is not Tidora's service manifest.");
  }
  // An entry of `server/index.mjs` gives `server`; a bare `index.mjs` has no slash and gives `.`.
  auto slash = entry.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : entry.substr(0, slash);
  auto page = read_file(folder + "/signin-result.html");
  if (!page.is_ok()) return bad_input("The service folder " + folder + " lacks signin-result.html.");
  ServiceFolder f;
  f.page_template_ = std::move(*page);
  return f;
}

std::string ServiceFolder::signin_page(const std::string& title, const std::string& message) const {
  std::string page = page_template_;
  replace_all(page, "{{TITLE}}", html_escape(title));
  replace_all(page, "{{MESSAGE}}", html_escape(message));
  return page;
}

}  // namespace tidora::service

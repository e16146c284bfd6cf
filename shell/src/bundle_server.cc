/*
 * Turns a path lookup into a complete response: 200 with the inflated bytes, 404 for an unknown
 * path, 500 when a known file fails to decompress.
 */
#include "bundle_server.h"

#include "bundle.h"

namespace tidora::shell {

BundleResponse serve_bundle_path(std::string_view path) {
  if (const auto* file = bundle::find_bundle_file(path)) {
    if (auto bytes = bundle::decompress(*file)) {
      return {200, std::string(file->content_type), std::move(*bytes)};
    }
    return {500, "text/plain; charset=utf-8", "The embedded file could not be read."};
  }
  return {404, "text/plain; charset=utf-8", "Not found"};
}

}  // namespace tidora::shell

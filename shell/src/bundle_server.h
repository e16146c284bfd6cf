// Answers a request for the app's scheme from the embedded bundle: the file at that path,
// decompressed, with its content type; any other path is not found. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tidora::shell {

struct BundleResponse {
  int status = 404;
  std::string content_type;
  std::string body;
};

// PATH is the request path without query or fragment; only the bundle's own paths are files.
BundleResponse serve_bundle_path(std::string_view path);

}  // namespace tidora::shell

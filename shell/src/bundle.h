// The UI bundle compiled into the shell: three Brotli-compressed files looked up by request path.
// The table is written at build time by embed_bundle; everything here is immutable and thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tidora::bundle {

struct BundleFile {
  std::string_view path;          // "/index.html", "/assets/index-….js", "/assets/index-….css"
  std::string_view content_type;  // implied by the extension
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // decompressed size in bytes
};

// Every embedded file, the entry document first.
std::span<const BundleFile> bundle_files();

// The file served at `path`, or nullptr when the bundle has none there (not an error: the caller
// answers not found). The path is matched exactly, without a query or fragment.
const BundleFile* find_bundle_file(std::string_view path);

// The file's bytes, or nothing when the embedded data does not decompress to its recorded size.
std::optional<std::string> decompress(const BundleFile& file);

}  // namespace tidora::bundle

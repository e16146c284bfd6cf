/*
 * Finds an embedded file by exact path and inflates its Brotli data into a fresh string on each
 * call; nothing is cached.
 */
#include "bundle.h"

#include <brotli/decode.h>

namespace tidora::bundle {

const BundleFile* find_bundle_file(std::string_view path) {
  for (const auto& file : bundle_files()) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

std::optional<std::string> decompress(const BundleFile& file) {
  std::string out(file.size, '\0');
  // Brotli reads this as the buffer's capacity and then overwrites it with the bytes produced,
  // which is how a short result is noticed below.
  size_t out_size = out.size();
  const auto status =
      BrotliDecoderDecompress(file.compressed_size, file.compressed, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size) return std::nullopt;
  return out;
}

}  // namespace tidora::bundle

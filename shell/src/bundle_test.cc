// The embedded table against the UI build it was made from: each file decompresses to the bytes on
// disk and carries its content type; other paths find nothing.
#include "bundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bundle_manifest.h"

namespace tidora::bundle {
namespace {

// Binary mode keeps the bytes as they are on disk, which the exact comparison below depends on.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the manifest check on the UI folder again, so the expected paths and types come from disk
// and not from the embedded table.
TEST(Bundle, EveryFileDecompressesToTheBuiltBytesWithItsType) {
  const auto dist = check_dist(TIDORA_UI_DIST);
  ASSERT_TRUE(dist.ok()) << dist.error;
  // Stops on a wrong count, because the next line indexes the span.
  ASSERT_EQ(bundle_files().size(), 3u);
  ASSERT_EQ(bundle_files()[0].path, "/index.html");

  for (const auto& expected : dist.files) {
    SCOPED_TRACE(expected.path);
    const BundleFile* file = find_bundle_file(expected.path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->content_type, expected.content_type);
    const auto bytes = decompress(*file);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, read(expected.file));
  }
  // The check lists the document, the script and the stylesheet in that order, so index 1 is the
  // script and 2 the stylesheet.
  EXPECT_EQ(find_bundle_file("/index.html")->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(find_bundle_file(dist.files[1].path)->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(find_bundle_file(dist.files[2].path)->content_type, "text/css; charset=utf-8");
}

// The query and dot-dot cases show that the lookup compares text only; a caller has to remove a
// query first.
TEST(Bundle, UnknownPathsFindNothing) {
  for (const char* path : {"/", "", "index.html", "/INDEX.HTML", "/index.html?x=1", "/assets/", "/assets/missing.js",
                           "/../index.html", "/favicon.ico"}) {
    EXPECT_EQ(find_bundle_file(path), nullptr) << path;
  }
}

TEST(Bundle, CorruptDataDoesNotDecompress) {
  const BundleFile& real = bundle_files()[0];
  // Half of the input runs out before the stream ends, so the decoder itself reports failure.
  const BundleFile truncated{real.path, real.content_type, real.compressed, real.compressed_size / 2, real.size};
  EXPECT_FALSE(decompress(truncated).has_value());
  // Here the data is intact and decodes fully, but to one byte less than recorded, so only the
  // size comparison rejects it.
  const BundleFile wrong_size{real.path, real.content_type, real.compressed, real.compressed_size, real.size + 1};
  EXPECT_FALSE(decompress(wrong_size).has_value());
}

}  // namespace
}  // namespace tidora::bundle

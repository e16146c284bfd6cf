// The compiled-in configuration: the values the person sees, and an icon
// that really is a 1024 × 1024 RGBA image.
#include "shell_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tidora::shell {
namespace {

TEST(ShellConfig, HoldsTheIdentityAndMainWindow) {
  const ShellConfig& config = shell_config();
  EXPECT_EQ(config.product_name, "Tidora");
  EXPECT_EQ(config.version, (Version{0, 1, 0}));
  EXPECT_EQ(config.identifier, "io.tidora.desktop");
  EXPECT_EQ(config.main_window.label, "main");
  EXPECT_EQ(config.main_window.title, "Tidora");
  EXPECT_EQ(config.main_window.width, 1280);
  EXPECT_EQ(config.main_window.height, 860);
  EXPECT_EQ(config.main_window.min_width, 960);
  EXPECT_EQ(config.main_window.min_height, 700);
  EXPECT_TRUE(config.main_window.centered);
  // Expects a build without TIDORA_SHELL_DEV_UI; with it, main_window_url would return the
  // development address instead.
  EXPECT_EQ(main_window_url(config), "tidora://localhost/index.html");
  EXPECT_EQ(config.dev_url, "http://127.0.0.1:5173/");
  EXPECT_EQ(config.target_triple, TIDORA_TARGET_TRIPLE);
  EXPECT_TRUE(std::filesystem::path(config.project_folder).is_absolute());
}

TEST(ShellConfig, IconIsA1024SquareRgbaPng) {
  const auto png = shell_config().icon_png;
  // An assertion that ends the test, because the reads below would run past a shorter image. A
  // PNG's 8-byte signature and 25-byte IHDR chunk make 33 bytes.
  ASSERT_GT(png.size(), 33u);
  const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
  // PNG stores its numbers with the highest byte first: 1024 is 00 00 04 00, and 4 << 8 gives
  // 1024.
  const auto be32 = [&](size_t at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
  EXPECT_EQ(be32(16), 1024);  // IHDR width
  EXPECT_EQ(be32(20), 1024);  // IHDR height
  EXPECT_EQ(png[24], 8);      // bit depth
  EXPECT_EQ(png[25], 6);      // colour type: RGBA
}

TEST(ShellConfig, ParsesOnlyPlainSemanticVersions) {
  EXPECT_EQ(parse_version("0.1.0"), (Version{0, 1, 0}));
  EXPECT_EQ(parse_version("12.30.4"), (Version{12, 30, 4}));
  // The cases fail at different steps: "v1.2.3" and " 1.2.3" at the first character, "1.2" at the
  // missing second dot, "1..3" at the missing middle digit, and "1.2.3-beta" at the leftover text.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "1.2.x", "v1.2.3", "1.2.3-beta", " 1.2.3", "1..3"}) {
    EXPECT_FALSE(parse_version(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tidora::shell

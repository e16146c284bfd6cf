// Build tool: draw_icon OUT.cc PNG_1024 PNG_256 draws Tidora's application icon with cairo (a
// broom sweeping over a content card, on a transparent ground), writes it as two PNG files for the
// desktop entry and as a C++ table of the 1024 × 1024 PNG that the shell compiles in.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Everything is drawn on a 1024 unit square and scaled to SIZE.
void draw(cairo_t* cr, double size) {
  cairo_scale(cr, size / 1024.0, size / 1024.0);

  // The card: a soft shadow, a white face with a teal header and a few lines of text.
  cairo_save(cr);
  cairo_translate(cr, 0, 18);
  rounded_rectangle(cr, 150, 210, 620, 640, 64);
  cairo_set_source_rgba(cr, 0.05, 0.15, 0.2, 0.28);
  cairo_fill(cr);
  cairo_restore(cr);
  rounded_rectangle(cr, 150, 200, 620, 640, 64);
  cairo_set_source_rgb(cr, 0.98, 0.99, 1.0);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 10);
  cairo_set_source_rgb(cr, 0.80, 0.86, 0.90);
  cairo_stroke(cr);
  cairo_save(cr);
  rounded_rectangle(cr, 150, 200, 620, 640, 64);
  cairo_clip(cr);
  cairo_rectangle(cr, 150, 200, 620, 130);
  cairo_set_source_rgb(cr, 0.09, 0.55, 0.58);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_arc(cr, 240, 265, 34, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 0.98, 0.99, 1.0);
  cairo_fill(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 34);
  const double widths[] = {440, 380, 460, 300, 200};
  for (int i = 0; i < 5; ++i) {
    const double y = 420 + i * 82;
    cairo_move_to(cr, 230, y);
    cairo_line_to(cr, 230 + widths[i], y);
    cairo_set_source_rgba(cr, 0.55, 0.63, 0.70, i < 3 ? 1.0 : 0.45);  // the last lines fade: swept
    cairo_stroke(cr);
  }

  // The broom, leaning across the card's lower right corner.
  cairo_save(cr);
  cairo_translate(cr, 690, 640);
  cairo_rotate(cr, M_PI / 5);
  // Handle.
  rounded_rectangle(cr, -26, -540, 52, 480, 26);
  cairo_pattern_t* wood = cairo_pattern_create_linear(-26, 0, 26, 0);
  cairo_pattern_add_color_stop_rgb(wood, 0, 0.55, 0.33, 0.16);
  cairo_pattern_add_color_stop_rgb(wood, 0.5, 0.72, 0.47, 0.24);
  cairo_pattern_add_color_stop_rgb(wood, 1, 0.50, 0.30, 0.14);
  cairo_set_source(cr, wood);
  cairo_fill(cr);
  cairo_pattern_destroy(wood);
  // Binding.
  rounded_rectangle(cr, -74, -86, 148, 64, 20);
  cairo_set_source_rgb(cr, 0.85, 0.25, 0.27);
  cairo_fill(cr);
  // Bristles: a flared fan.
  cairo_move_to(cr, -70, -30);
  cairo_line_to(cr, 70, -30);
  cairo_line_to(cr, 150, 250);
  cairo_curve_to(cr, 60, 275, -60, 275, -150, 250);
  cairo_close_path(cr);
  cairo_pattern_t* straw = cairo_pattern_create_linear(0, -30, 0, 270);
  cairo_pattern_add_color_stop_rgb(straw, 0, 0.96, 0.74, 0.26);
  cairo_pattern_add_color_stop_rgb(straw, 1, 0.90, 0.60, 0.15);
  cairo_set_source(cr, straw);
  cairo_fill(cr);
  cairo_pattern_destroy(straw);
  cairo_set_line_width(cr, 9);
  cairo_set_source_rgba(cr, 0.70, 0.45, 0.10, 0.8);
  for (int i = -3; i <= 3; ++i) {
    cairo_move_to(cr, i * 17, -20);
    cairo_line_to(cr, i * 42, 250);
    cairo_stroke(cr);
  }
  cairo_restore(cr);

  // Dust swept off the card.
  cairo_set_source_rgba(cr, 0.55, 0.63, 0.70, 0.75);
  const double specks[][3] = {{860, 900, 16}, {905, 850, 11}, {820, 950, 10}, {930, 930, 8}};
  for (const auto& speck : specks) {
    cairo_arc(cr, speck[0], speck[1], speck[2], 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::vector<unsigned char> render_png(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  draw(cr, size);
  cairo_destroy(cr);
  std::vector<unsigned char> png;
  const auto status = cairo_surface_write_to_png_stream(surface, append, &png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) png.clear();
  return png;
}

bool write(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: draw_icon OUT.cc PNG_1024 PNG_256\n");
    return 2;
  }
  const auto large = render_png(1024);
  const auto small = render_png(256);
  if (large.empty() || small.empty() || !write(argv[2], large) || !write(argv[3], small)) {
    std::fprintf(stderr, "draw_icon: could not render or write the icon\n");
    return 1;
  }
  std::string table =
      "// Generated by draw_icon; do not edit.\n#include \"app_icon.h\"\n\nnamespace tidora::shell {\n"
      "namespace {\nconst unsigned char kIcon[] = {";
  for (size_t i = 0; i < large.size(); ++i) {
    if (i % 20 == 0) table += "\n";
    table += std::to_string(large[i]) + ",";
  }
  table +=
      "\n};\n}  // namespace\n\nstd::span<const unsigned char> app_icon_png() { return kIcon; }\n\n"
      "}  // namespace tidora::shell\n";
  std::ofstream out(argv[1]);
  out << table;
  return out ? 0 : 1;
}

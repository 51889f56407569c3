// Reads a screenshot back as text, for tests of what a window shows. The picture may be
// the window's 4:3 view of a text screen (640 x 480 from 640 x 400): rows are sampled
// back to the text mode's own 400.
#include <png.h>

#include <cstdio>
#include <iostream>
#include <vector>

#include "host/present/cp437.h"
#include "host/present/snapshot.h"
#include "platform/video/palette.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pngtext FILE.png ROWS_OF_16_PIXELS\n";
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, argv[1]) == 0) {
    std::cerr << "pngtext: " << argv[1] << ": " << image.message << "\n";
    return 1;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return 1;
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  const int rows = std::atoi(argv[2]);
  const int textHeight = rows * 16;
  const auto index = [&](int x, int y) -> std::uint8_t {
    const int sy = (2 * y + 1) * height / (2 * textHeight);  // the middle of its rows in the picture
    const std::size_t at =
        (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    for (std::uint8_t i = 0; i < 16; ++i) {
      const auto& c = platform::kPalette[i];
      if (rgb[at] == c.r && rgb[at + 1] == c.g && rgb[at + 2] == c.b) return i;
    }
    return 0xFF;
  };
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int col = 0; col < width / 8; ++col) {
      std::array<std::uint8_t, 16> bits{};
      bool any = false;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const std::uint8_t p = index(col * 8 + x, row * 16 + y);
          if (p != 0) {
            bits[static_cast<std::size_t>(y)] =
                static_cast<std::uint8_t>(bits[static_cast<std::size_t>(y)] | (0x80 >> x));
            any = true;
          }
        }
      }
      const auto code = any ? host::GlyphCode(bits, 16) : std::optional<std::uint8_t>(' ');
      host::AppendUtf8(line, code ? host::kCp437[*code] : U'?');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << "\n";
  }
  return 0;
}

/*
 * Turns a Picture of palette indices into an RGB PNG file through libpng's write API, and turns
 * PNG bytes held in memory into ARGB words through libpng's simplified read API. WritePng owns the
 * file and the row buffer and lends both to EncodePng, so that nothing with a destructor lives
 * across libpng's setjmp. The file is closed whether or not encoding succeeded.
 */
#include "host/present/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/video/palette.h"

namespace host {

namespace {

// libpng reports errors by longjmp: the part between setjmp and the end holds no C++
// objects, only what the caller owns.
bool EncodePng(std::FILE* file, const Picture& picture, png_byte* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Any later libpng error jumps back here through longjmp and gets the same cleanup as a failed
  // info allocation.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Only the low four bits of an index pick a colour, so every index lands on one of the
      // palette's 16 entries; pixel (x, y) sits at y * width + x.
      const platform::Rgb c = platform::kPalette[picture.indices[static_cast<std::size_t>(y * picture.width + x)] & 15];
      row[x * 3] = c.r;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.b;
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const Picture& picture, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Three bytes a pixel, one row long, reused for every row of the picture.
  std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 3);
  const bool encoded = EncodePng(file, picture, row.data());
  // The close is checked as well, since buffered bytes reach the file only then.
  const bool closed = std::fclose(file) == 0;
  if (!encoded || !closed) {
    error = path + ": cannot write PNG";
    return false;
  }
  return true;
}

bool DecodePng(std::span<const std::uint8_t> png, int& width, int& height, std::vector<std::uint32_t>& argb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return false;
  image.format = PNG_FORMAT_BGRA;  // ARGB words on a little-endian machine
  argb.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  if (png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

}  // namespace host

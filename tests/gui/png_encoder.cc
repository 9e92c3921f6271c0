/*
 * Turns a recipe into a PNG in memory by letting libpng push its output through a callback into a
 * vector, with libpng errors jumping back to one cleanup point that returns an empty result.
 */
#include "tests/gui/png_encoder.h"

#include <png.h>

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const PngRecipe& recipe) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  // The stride comes from the data, so height must not be zero: 24 bytes in 2 rows give 12 per
  // row.
  const size_t rowBytes = recipe.rows.size() / static_cast<size_t>(recipe.height);
  // libpng reports errors by longjmp to here; bytes already appended are dropped so callers never
  // get a truncated file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(recipe.width),
               static_cast<png_uint_32>(recipe.height), recipe.bitDepth, recipe.colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!recipe.palette.empty()) {
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(recipe.palette.data()),
                 static_cast<int>(recipe.palette.size() / 3));
  }
  if (!recipe.transparency.empty()) {
    png_set_tRNS(png, info, recipe.transparency.data(),
                 static_cast<int>(recipe.transparency.size()), nullptr);
  }
  // Writes the header chunks, so palette and transparency must be set before it.
  png_write_info(png, info);
  for (int y = 0; y < recipe.height; ++y)
    png_write_row(png, &recipe.rows[static_cast<size_t>(y) * rowBytes]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

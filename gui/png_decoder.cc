#include "gui/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

constexpr size_t kSignatureLength = 8;

// What libpng's callbacks reach: the bytes still to read and the reason of a failure.
struct ReadState {
  const uint8_t* next = nullptr;
  size_t left = 0;
  std::string error;
  std::vector<png_bytep> rows;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (count > state->left)
    png_error(png, "the data ends inside the image");
  std::memcpy(out, state->next, count);
  state->next += count;
  state->left -= count;
}

// libpng's error callback must not return; it jumps back into decodeRows through the read
// struct's jump buffer. No C++ object is made between the setjmp and a jump, so none is skipped.
void onError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  state->error = message;
  png_longjmp(png, 1);
}

// Warnings (an odd colour profile, say) do not stop the image.
void onWarning(png_structp, png_const_charp) {}

// Reads the header, sets up the transformations and reads the pixels into `image`. False when
// libpng failed; the reason is in state.error.
bool decodeRows(png_structp png, png_infop info, ReadState& state, DecodedPng& image) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_read_fn(png, &state, readFromMemory);
  png_read_info(png, info);

  const png_byte colorType = png_get_color_type(png, info);
  const png_byte bitDepth = png_get_bit_depth(png, info);
  const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (bitDepth == 16)
    png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_RGB) {
    if (hasTransparency)
      png_set_tRNS_to_alpha(png);
    else
      png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_RGB_ALPHA:
      image.channels = 4;
      break;
    case PNG_COLOR_TYPE_GRAY:
      image.channels = 1;
      break;
    default:
      image.channels = 0;
      return true;
  }
  const size_t rowBytes = png_get_rowbytes(png, info);
  image.pixels.resize(rowBytes * static_cast<size_t>(image.height));
  state.rows.resize(static_cast<size_t>(image.height));
  for (size_t row = 0; row < state.rows.size(); ++row)
    state.rows[row] = image.pixels.data() + row * rowBytes;
  png_read_image(png, state.rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

PngDecodeResult DecodePng(const uint8_t* data,
                          size_t length,
                          DecodedPng& image,
                          std::string& error) {
  image = DecodedPng();
  error.clear();
  if (!data || length < kSignatureLength || png_sig_cmp(data, 0, kSignatureLength) != 0)
    return PngDecodeResult::kNotPng;

  ReadState state;
  state.next = data;
  state.left = length;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
  if (!png) {
    error = "libpng could not start";
    return PngDecodeResult::kCorrupt;
  }
  png_infop info = png_create_info_struct(png);
  const bool decoded = info && decodeRows(png, info, state, image);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!decoded) {
    error = state.error.empty() ? "libpng could not start" : state.error;
    image = DecodedPng();
    return PngDecodeResult::kCorrupt;
  }
  return PngDecodeResult::kDecoded;
}

#ifndef GUI_PNG_DECODER_H_
#define GUI_PNG_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A PNG decoded to rows of 8-bit pixels. Palette and RGB images come out as RGBA (opaque unless
// the file gives transparency), 16-bit samples are cut to 8 bits and grey below 8 bits is widened.
struct DecodedPng {
  int width = 0;
  int height = 0;
  // Channels of the result: 4 for RGBA, 1 for grey; 0 for any other kind (grey with alpha).
  int channels = 0;
  // Rows top to bottom, packed: width * channels bytes each (empty when channels is 0).
  std::vector<uint8_t> pixels;
};

enum class PngDecodeResult {
  kDecoded,
  kNotPng,   // shorter than the 8-byte signature, or another signature
  kCorrupt,  // a PNG signature, but libpng gave up on what follows
};

// Decodes `length` bytes at `data`. On kCorrupt, `error` holds libpng's reason. Any thread.
PngDecodeResult DecodePng(const uint8_t* data,
                          size_t length,
                          DecodedPng& image,
                          std::string& error);

#endif  // GUI_PNG_DECODER_H_

/*
 * Decodes the embedded PNG images into the pixel buffers of the window icon.
 */
#include "gui/window_icon.h"

#include <string>

#include "diagnostics/log_record.h"
#include "gui/embedded_assets.h"
#include "gui/png_decoder.h"

std::vector<WindowIconImage> loadWindowIcons() {
  struct Blob {
    const uint8_t* data;
    size_t length;
  };
  const Blob blobs[] = {
      {kEmbeddedWindowIcon16, kEmbeddedWindowIcon16Size},
      {kEmbeddedWindowIcon32, kEmbeddedWindowIcon32Size},
      {kEmbeddedWindowIcon48, kEmbeddedWindowIcon48Size},
      {kEmbeddedWindowIcon64, kEmbeddedWindowIcon64Size},
      {kEmbeddedWindowIcon128, kEmbeddedWindowIcon128Size},
      {kEmbeddedWindowIcon256, kEmbeddedWindowIcon256Size},
  };
  std::vector<WindowIconImage> icons;
  // The result is all or nothing: one image that fails to decode or lacks four channels discards
  // those already decoded, so callers get either the complete set or an empty vector.
  for (const Blob& blob : blobs) {
    DecodedPng png;
    std::string error;
    if (DecodePng(blob.data, blob.length, png, error) != PngDecodeResult::kDecoded ||
        png.channels != 4) {
      LOG_ERROR("loadWindowIcons") << "a built-in icon does not decode as RGBA: " << error;
      return {};
    }
    // Moving the pixels avoids a copy; png is new in each round.
    icons.push_back(WindowIconImage{png.width, png.height, std::move(png.pixels)});
  }
  return icons;
}

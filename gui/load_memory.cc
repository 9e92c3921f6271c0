/*
 * Turns PNG bytes in memory into a graphics surface: decode, choose the surface format from the
 * channel count, create the surface, then upload the pixels. A failure at any of the first three
 * steps returns null before anything is uploaded.
 */
#include "gui/load_memory.h"

#include <string>

#include "diagnostics/log_record.h"
#include "graphics/abstract_graphics_context.h"
#include "graphics/image_descriptor.h"
#include "graphics/surface_format.h"
#include "gui/png_decoder.h"

std::unique_ptr<AbstractSurface> loadMemory(AbstractGraphicsContext* context,
                                            const uint8_t* data,
                                            size_t length) {
  DecodedPng png;
  std::string error;
  switch (DecodePng(data, length, png, error)) {
    case PngDecodeResult::kNotPng:
      return nullptr;
    case PngDecodeResult::kCorrupt:
      LOG_ERROR("loadMemory") << "PNG decoding failed: " << error;
      return nullptr;
    case PngDecodeResult::kDecoded:
      break;
  }

  int format = kSurfaceInvalid;
  if (png.channels == 4) {
    format = kSurfaceRGBA;
  } else if (png.channels == 1) {
    format = kSurfaceAlpha;
  } else {
    LOG_ERROR("loadMemory") << "unknown plane format";
    return nullptr;
  }

  std::unique_ptr<AbstractSurface> surface = context->createSurface();
  // CreateSurface logs why it failed (a size over the hardware's limit).
  if (!surface || !surface->CreateSurface(SurfaceDescription{format, png.width, png.height}))
    return nullptr;
  ImageDescriptor image;
  image.setup(format, png.width, png.height, ImageDescriptor::kDescribeOnly);
  // The descriptor only borrows the pixels, which png owns and frees on return. The upload
  // therefore has to come before the end of this function, and the pointer is cleared again
  // afterwards.
  image.planes[0].data = png.pixels.data();
  image.planes[0].validWidth = png.width;
  image.planes[0].validHeight = png.height;
  surface->upload(image, 0, 0);
  image.planes[0].data = nullptr;
  return surface;
}

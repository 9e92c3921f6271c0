#ifndef GRAPHICS_IMAGE_DESCRIPTOR_H_
#define GRAPHICS_IMAGE_DESCRIPTOR_H_

#include <cstdint>
#include <memory>

#include "graphics/pixel_buffer_object.h"

// One plane of an image to upload. Positions and sizes are of the full image; the subsampling
// divisors give the plane's own.
struct ImagePlane {
  uint8_t* data = nullptr;
  int bytesPerPixel = 0;
  int width = 0;
  int height = 0;
  // The part to upload; 0 means nothing.
  int validWidth = 0;
  int validHeight = 0;
  int subsamplingX = 1;
  int subsamplingY = 1;
  std::unique_ptr<PixelBufferObject> pixelBuffer;
  bool ownsData = false;

  // Frees owned data and the pixel buffer and zeroes the valid size.
  void reset();
  // Bytes of the plane's own pixels.
  size_t byteSize() const;
};

// Up to three planes of pixels for SurfaceOpenGL::upload. Any thread; pixel buffers only on the
// thread of the OpenGL context.
struct ImageDescriptor {
  // Storage of setup(): none, owned uninitialised bytes, or owned zeroed bytes with the whole image
  // valid.
  enum Mode : int { kDescribeOnly = 0, kAllocate = 1, kAllocateZeroed = 2 };

  ImageDescriptor() = default;
  ~ImageDescriptor();
  ImageDescriptor(const ImageDescriptor&) = delete;
  ImageDescriptor& operator=(const ImageDescriptor&) = delete;

  // Describes the planes of `format` (SurfaceFormat) for an image of width x height. Throws the
  // plain text "error" for a format outside 1..6.
  void setup(int format, int width, int height, int mode);

  ImagePlane planes[3];
};

#endif  // GRAPHICS_IMAGE_DESCRIPTOR_H_

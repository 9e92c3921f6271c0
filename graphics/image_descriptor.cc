/*
 * Describes an image as up to three planes and manages the memory behind them. setup first
 * releases what the planes held, then fills in one plane per component group of the format and
 * allocates bytes if the mode asks for it.
 */
#include "graphics/image_descriptor.h"

#include <cstring>
#include <stdexcept>

#include "graphics/surface_format.h"

void ImagePlane::reset() {
  if (ownsData)
    delete[] data;
  data = nullptr;
  ownsData = false;
  // The format fields, such as bytesPerPixel and the subsampling, are left as they are.
  pixelBuffer.reset();
  validWidth = 0;
  validHeight = 0;
}

size_t ImagePlane::byteSize() const {
  // The cast comes first so the product is computed in size_t. For the U, V plane of a 640 x 480
  // semi-planar image this gives 640 * 480 * 2 / 2 / 2 = 153600.
  return static_cast<size_t>(width) * height * bytesPerPixel / subsamplingX / subsamplingY;
}

ImageDescriptor::~ImageDescriptor() {
  for (ImagePlane& plane : planes)
    plane.reset();
}

void ImageDescriptor::setup(int format, int width, int height, int mode) {
  for (ImagePlane& plane : planes)
    plane.reset();
  auto describe = [&](ImagePlane& plane, int bytes, int sx, int sy) {
    plane.bytesPerPixel = bytes;
    plane.width = width;
    plane.height = height;
    plane.subsamplingX = sx;
    plane.subsamplingY = sy;
    if (mode == kAllocate || mode == kAllocateZeroed) {
      plane.data = new uint8_t[plane.byteSize()];
      plane.ownsData = true;
      // With plain kAllocate the valid size stays 0, so the caller must set it after writing
      // pixels or the upload skips the plane.
      if (mode == kAllocateZeroed) {
        std::memset(plane.data, 0, plane.byteSize());
        plane.validWidth = width;
        plane.validHeight = height;
      }
    }
  };
  switch (format) {
    case kSurfaceAlpha:
      describe(planes[0], 1, 1, 1);
      break;
    case kSurfaceRGBA:
    case kSurfaceBGRA:
      describe(planes[0], 4, 1, 1);
      break;
    case kSurfaceYUV422Packed:
      describe(planes[0], 4, 2, 1);
      break;
    case kSurfaceYUV420SemiPlanar:
      describe(planes[0], 1, 1, 1);
      describe(planes[1], 2, 2, 2);
      break;
    case kSurfaceYUV420Planar:
      describe(planes[0], 1, 1, 1);
      describe(planes[1], 1, 2, 2);
      describe(planes[2], 1, 2, 2);
      break;
    default:
      throw std::runtime_error("error");
  }
}

/*
 * Converts RGB colours to YUV and fills images pixel by pixel from a callback. FillImage has the
 * image allocate its planes, then writes each pixel in the byte order of the format, going through
 * RGBToYUV for the YUV formats.
 */
#include "graphics/yuv_image.h"

#include <algorithm>
#include <cmath>

#include "graphics/surface_format.h"

namespace {

uint8_t Clamp(double value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

// Red is the low byte of `color`. White gives 16 + 65.481 + 128.553 + 24.966 = 235 with both
// chroma values 128; black gives 16, 128, 128.
YUV RGBToYUV(Color color) {
  const double r = (color & 0xff) / 255.0;
  const double g = (color >> 8 & 0xff) / 255.0;
  const double b = (color >> 16 & 0xff) / 255.0;
  return YUV{Clamp(16.0 + 65.481 * r + 128.553 * g + 24.966 * b),
             Clamp(128.0 - 37.797 * r - 74.203 * g + 112.0 * b),
             Clamp(128.0 + 112.0 * r - 93.786 * g - 18.214 * b)};
}

void FillImage(ImageDescriptor& image,
               int format,
               int width,
               int height,
               const std::function<Color(int x, int y)>& pixel) {
  image.setup(format, width, height, ImageDescriptor::kAllocate);
  for (ImagePlane& plane : image.planes) {
    // Planes the format does not use have 0 bytes a pixel. The valid size is that of the whole
    // image, for chroma planes too.
    if (plane.bytesPerPixel) {
      plane.validWidth = width;
      plane.validHeight = height;
    }
  }
  // Read only after setup, which allocates the storage.
  uint8_t* p0 = image.planes[0].data;
  uint8_t* p1 = image.planes[1].data;
  uint8_t* p2 = image.planes[2].data;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Color c = pixel(x, y);
      const size_t i = static_cast<size_t>(y) * width + x;
      // Index of the 2 x 2 block: at width 8, pixel (5, 3) has i = 29 and half = 1 * 4 + 2 = 6.
      const size_t half = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
      switch (format) {
        case kSurfaceAlpha:
          p0[i] = static_cast<uint8_t>(c >> 24);
          break;
        case kSurfaceRGBA:
          for (int k = 0; k < 4; ++k)
            p0[i * 4 + k] = static_cast<uint8_t>(c >> (8 * k));
          break;
        case kSurfaceBGRA:
          p0[i * 4 + 0] = static_cast<uint8_t>(c >> 16);
          p0[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
          p0[i * 4 + 2] = static_cast<uint8_t>(c);
          p0[i * 4 + 3] = static_cast<uint8_t>(c >> 24);
          break;
        case kSurfaceYUV420SemiPlanar: {
          const YUV yuv = RGBToYUV(c);
          p0[i] = yuv.y;
          // Only a block's top-left pixel writes chroma. In an odd last column or row there is no
          // chroma sample: at width 5, x = 4 gives 2, which is not below 2, and only luma is
          // stored.
          if (x % 2 == 0 && y % 2 == 0 && x / 2 < width / 2 && y / 2 < height / 2) {
            p1[half * 2] = yuv.u;
            p1[half * 2 + 1] = yuv.v;
          }
          break;
        }
        case kSurfaceYUV420Planar: {
          const YUV yuv = RGBToYUV(c);
          p0[i] = yuv.y;
          if (x % 2 == 0 && y % 2 == 0 && x / 2 < width / 2 && y / 2 < height / 2) {
            p1[half] = yuv.u;
            p2[half] = yuv.v;
          }
          break;
        }
        case kSurfaceYUV422Packed: {
          const YUV yuv = RGBToYUV(c);
          // Bytes U, Y0, V, Y1 for each pair of pixels.
          uint8_t* pair = p0 + (static_cast<size_t>(y) * (width / 2) + x / 2) * 4;
          // An odd last column has no pair to go in and is left out, which keeps the write inside
          // the row.
          if (x / 2 >= width / 2)
            break;
          if (x % 2 == 0) {
            pair[0] = yuv.u;
            pair[1] = yuv.y;
            pair[2] = yuv.v;
          } else {
            pair[3] = yuv.y;
          }
          break;
        }
        default:
          break;
      }
    }
  }
}

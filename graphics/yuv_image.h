#ifndef GRAPHICS_YUV_IMAGE_H_
#define GRAPHICS_YUV_IMAGE_H_

#include <cstdint>
#include <functional>

#include "graphics/color.h"
#include "graphics/image_descriptor.h"

// BT.601 studio-range YUV of an RGB colour, the inverse of the surfaces' fragment programs.
struct YUV {
  uint8_t y, u, v;
};
YUV RGBToYUV(Color color);

// Sets `image` up for `format` (any of 1..6) at width x height with owned storage, fills it from
// `pixel`(x, y) and marks the whole image valid. Chroma of a 2 x 2 or 2 x 1 block comes from its
// top-left pixel. Any thread.
void FillImage(ImageDescriptor& image,
               int format,
               int width,
               int height,
               const std::function<Color(int x, int y)>& pixel);

#endif  // GRAPHICS_YUV_IMAGE_H_

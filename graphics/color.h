#ifndef GRAPHICS_COLOR_H_
#define GRAPHICS_COLOR_H_

#include <cstdint>

// Four bytes red, green, blue, alpha in memory order; as a little-endian value 0xAABBGGRR.
using Color = uint32_t;

constexpr Color MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return static_cast<Color>(r) | static_cast<Color>(g) << 8 | static_cast<Color>(b) << 16 |
         static_cast<Color>(a) << 24;
}

#endif  // GRAPHICS_COLOR_H_
